#pragma once
// FILES.RA and CONFIG.RA as the door reads them, built from the area list.

#include <string>
#include <string_view>
#include <vector>

#include "areas_tool/area_list.h"

namespace areas_tool {

// One record per area, in the list's order: record j is area number j.
std::string FilesRaBytes(const std::vector<AreaLine>& areas);
// A CONFIG.RA that names the BBS log (empty: no log, "*N" for the node).
std::string ConfigRaBytes(std::string_view log_name);

}  // namespace areas_tool
