#pragma once
// The sysop's plain list of file areas, one area a line:
//
//   Area name = directory [, list level [, download level]]
//
// The directory is a DOS path (through the drive table) or a host path, as
// the door reads FILES.RA. Blank lines and lines starting with ";" or "#"
// are comments. Levels are 0..65535 and default to 0. A name written in
// UTF-8 is stored in code page 437, as the door shows it ("?" for a
// character it lacks); any other name is taken as CP437 bytes already.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace areas_tool {

// The door keeps an area's name and its directory (with a "\" added) in
// columns of 40 characters.
inline constexpr std::size_t kAreaColumnWidth = 40;

struct AreaLine {
  std::string name;
  std::string path;  // as written, trailing "/" removed
  std::uint16_t list_level = 0;
  std::uint16_t download_level = 0;
  int line_number = 0;
};

struct AreaListError {
  int line_number = 0;
  std::string message;
};

struct AreaList {
  std::vector<AreaLine> areas;
  std::vector<AreaListError> errors;  // any error: nothing is to be written
};

AreaList ParseAreaList(std::string_view text);

// A name's bytes for FILES.RA, by the rule above.
std::string AreaNameBytes(std::string_view name);

}  // namespace areas_tool
