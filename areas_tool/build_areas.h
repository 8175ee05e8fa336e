#pragma once
// A whole run: every area's FILES.BBS brought up to date, then FILES.RA
// rewritten when its records differ, and CONFIG.RA written when RA_DIR has
// none (or an empty one).

#include <filesystem>
#include <string>
#include <vector>

#include "areas_tool/area_files.h"
#include "areas_tool/area_list.h"
#include "machine/dos/path.h"

namespace areas_tool {

struct BuildOptions {
  std::filesystem::path ra_dir;  // host directory
  std::string log_name;          // for a new CONFIG.RA
  AreaOptions area;              // for every area's FILES.BBS
};

struct AreaReport {
  const AreaLine* area = nullptr;
  AreaUpdate update;
};

struct BuildReport {
  std::vector<AreaReport> areas;
  bool files_ra_written = false;
  bool config_ra_written = false;
};

// Area directories resolve through `paths` as the door resolves them.
// Throws std::system_error when a file of the BBS cannot be written.
BuildReport BuildAreas(const std::vector<AreaLine>& areas, const machine::PathResolver& paths,
                       const BuildOptions& options);

}  // namespace areas_tool
