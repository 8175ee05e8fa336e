/*
 * Runs UpdateAreaFiles for each area whose directory resolves, then brings FILES.RA and CONFIG.RA
 * in the RA directory up to date. Trouble with an area is noted in its report and the loop goes
 * on, while an exception from writing the two RA files leaves BuildAreas. FILES.RA is made from
 * the whole list, including areas whose directory was not found.
 */
#include "areas_tool/build_areas.h"

#include <fstream>
#include <sstream>

#include "areas_tool/ra_files.h"
#include "machine/host/replace_file.h"

namespace areas_tool {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives nullopt, which callers can tell from an empty file.
std::optional<std::string> ReadIfThere(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The RA_DIR file of that name in whatever case it exists, else as the door spells it.
fs::path RaFile(const machine::PathResolver& paths, const fs::path& ra_dir, std::string_view name) {
  const machine::DirectoryEntry entry = paths.lookup(ra_dir, name);
  return ra_dir / entry.name;
}

}  // namespace

BuildReport BuildAreas(const std::vector<AreaLine>& areas, const machine::PathResolver& paths,
                       const BuildOptions& options) {
  BuildReport report;
  for (const AreaLine& area : areas) {
    // The report points into the caller's vector, so `areas` must outlive it and stay unchanged.
    AreaReport area_report{&area, {}};
    const machine::Resolution where = paths.resolve(area.path);
    if (where.error != machine::DosErrorCode::kNone || !where.is_directory) {
      area_report.update.result = AreaResult::kNoDirectory;
      area_report.update.warnings.push_back("no such directory: " + area.path);
    } else {
      // One unreadable directory spoils no other area.
      try {
        area_report.update = UpdateAreaFiles(where.host, options.area);
      } catch (const std::exception& failure) {
        area_report.update.result = AreaResult::kFailed;
        area_report.update.warnings.push_back(failure.what());
      }
    }
    report.areas.push_back(std::move(area_report));
  }

  const fs::path files_ra = RaFile(paths, options.ra_dir, "FILES.RA");
  const std::string records = FilesRaBytes(areas);
  // A missing file is nullopt, which differs from any string, so FILES.RA is then written even
  // when the records are empty.
  if (ReadIfThere(files_ra) != records) {
    machine::replace_file(files_ra, records);
    report.files_ra_written = true;
  }
  const fs::path config_ra = RaFile(paths, options.ra_dir, "CONFIG.RA");
  // A CONFIG.RA with any content is left alone, so a different log name has no effect on it.
  if (ReadIfThere(config_ra).value_or("").empty()) {
    machine::replace_file(config_ra, ConfigRaBytes(options.log_name));
    report.config_ra_written = true;
  }
  return report;
}

}  // namespace areas_tool
