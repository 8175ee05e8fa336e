/*
 * Turns the sysop's area list into AreaLine records. ParseAreaList cuts the text into lines, skips
 * blank ones and comments, and gives the others to ParseLine, which fills an area or returns the
 * reason it cannot. A bad line does not end the parse, so one run can report several of them.
 * Skipped lines are counted too, which keeps the reported numbers equal to those in an editor.
 */
#include "areas_tool/area_list.h"

#include <charconv>
#include <optional>

#include "areas_tool/stored_text.h"

namespace areas_tool {
namespace {

// The result is a view into the caller's text and must not outlive it. Text of blanks alone gives
// an empty view.
std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// from_chars stops quietly at the first foreign character, so "12x" is caught only by comparing
// the end. "70000" parses but exceeds 65535, and "-1" is no unsigned number.
std::optional<std::uint16_t> Level(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty() || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Returns at least one part, even for empty text, so ParseLine may read fields[0] unchecked. Empty
// parts are kept: "/files,,5" gives "/files", "" and "5", and Level then refuses the empty one.
std::vector<std::string_view> SplitAtCommas(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto comma = text.find(',');
    parts.push_back(Trimmed(text.substr(0, comma)));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

// The area from one line, or the reason it is none.
std::string ParseLine(std::string_view line, AreaLine& area) {
  // The first "=" divides the line, so a directory may contain one but a name may not. An empty
  // return value means success.
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return "no \"=\" between the area's name and its directory";
  area.name = AreaNameBytes(Trimmed(line.substr(0, equals)));
  if (area.name.empty()) return "the area has no name";
  // Measured after the conversion, so a letter that takes two bytes in UTF-8 and one in CP437
  // counts as one column.
  if (area.name.size() > kAreaColumnWidth) {
    return "the area's name is longer than " + std::to_string(kAreaColumnWidth) + " characters";
  }
  const std::vector<std::string_view> fields = SplitAtCommas(line.substr(equals + 1));
  if (fields.size() > 3) return "more than a directory and two levels after \"=\"";
  std::string path(fields[0]);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return "the area has no directory";
  // Counts the "\" that is added to a path not ending in one: 39 characters make 40 and pass, 40
  // make 41 and fail.
  const std::size_t column = path.size() + (path.back() == '\\' ? 0 : 1);
  if (column > kAreaColumnWidth) {
    return "the directory's path is longer than " + std::to_string(kAreaColumnWidth - 1) +
           " characters (map a drive with QUIV_DRIVE_x or use a shorter link)";
  }
  area.path = path;
  // The second field goes to the list level and the third to the download level; a missing one
  // leaves its 0. The check for more than three fields keeps the index within this array.
  std::uint16_t* levels[] = {&area.list_level, &area.download_level};
  for (std::size_t i = 1; i < fields.size(); ++i) {
    const std::optional<std::uint16_t> level = Level(fields[i]);
    if (!level) return "a level is no whole number from 0 to 65535: \"" + std::string(fields[i]) + "\"";
    *levels[i - 1] = *level;
  }
  return {};
}

}  // namespace

std::string AreaNameBytes(std::string_view name) { return StoredText(name); }

AreaList ParseAreaList(std::string_view text) {
  AreaList list;
  int line_number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    // Must precede Trimmed, which removes spaces and tabs but no CR.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trimmed(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    AreaLine area;
    area.line_number = line_number;
    if (std::string error = ParseLine(line, area); !error.empty()) {
      list.errors.push_back({line_number, std::move(error)});
    } else {
      list.areas.push_back(std::move(area));
    }
  }
  return list;
}

}  // namespace areas_tool
