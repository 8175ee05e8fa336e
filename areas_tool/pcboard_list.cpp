#include "areas_tool/pcboard_list.h"

#include <optional>

#include "machine/dos/short_name.h"
#include "packet/fbbs_list.h"

namespace areas_tool {
namespace {

constexpr std::size_t kNameColumns = 12;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  return at;
}

std::size_t SkipWord(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] != ' ' && text[at] != '\t') ++at;
  return at;
}

// MM-DD-YY or MM-DD-YYYY.
bool IsDate(std::string_view word) {
  if (word.size() != 8 && word.size() != 10) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if ((i == 2 || i == 5) ? word[i] != '-' : !IsDigit(word[i])) return false;
  }
  return true;
}

// A PCBoard file line: a DOS name, a size, a date, then the description.
std::optional<std::string> FileLine(std::string_view line) {
  const std::size_t name_end = SkipWord(line, 0);
  const std::string_view name = line.substr(0, name_end);
  if (!machine::dos_short_name(name)) return std::nullopt;
  const std::size_t size_start = SkipBlanks(line, name_end);
  const std::size_t size_end = SkipWord(line, size_start);
  if (size_end == size_start) return std::nullopt;
  for (std::size_t i = size_start; i < size_end; ++i) {
    if (!IsDigit(line[i])) return std::nullopt;
  }
  const std::size_t date_start = SkipBlanks(line, size_end);
  const std::size_t date_end = SkipWord(line, date_start);
  if (!IsDate(line.substr(date_start, date_end - date_start))) return std::nullopt;
  std::string converted(name);
  const std::string_view description = line.substr(SkipBlanks(line, date_end));
  if (!description.empty()) {
    converted.resize(kNameColumns, ' ');
    converted += " " + std::string(description);
  }
  return converted;
}

// A PCBoard continuation: a "|" as the first mark on the line (after blanks
// or in column 1), the text (one blank after the mark belongs to the mark).
std::optional<std::string> ContinuationLine(std::string_view line) {
  const std::size_t mark = SkipBlanks(line, 0);
  if (mark >= line.size() || line[mark] != '|') return std::nullopt;
  std::string_view text = line.substr(mark + 1);
  if (text.starts_with(' ')) text.remove_prefix(1);
  return std::string(kNameColumns, ' ') + "+" + std::string(text);
}

template <typename EachLine>
void ForEachLine(std::string_view text, EachLine&& each) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    std::string_view content = line;
    if (content.ends_with('\n')) content.remove_suffix(1);
    if (content.ends_with('\r')) content.remove_suffix(1);
    each(content, line.substr(content.size()));
  }
}

}  // namespace

bool HasPcboardLines(std::string_view text) {
  bool found = false;
  ForEachLine(text, [&](std::string_view content, std::string_view) {
    found = found || FileLine(content).has_value();
  });
  return found;
}

std::string PcboardToRemoteAccess(std::string_view text) {
  std::string converted;
  bool in_entry = false;  // continuations count only after a converted file line
  ForEachLine(text, [&](std::string_view content, std::string_view line_end) {
    if (std::optional<std::string> file = FileLine(content)) {
      converted += *file;
      in_entry = true;
    } else if (std::optional<std::string> more = in_entry ? ContinuationLine(content) : std::nullopt) {
      converted += *more;
    } else {
      // PCBoard ends an entry at any other line; RemoteAccess would go on
      // with it at a line that begins with a blank or "+".
      if (in_entry && packet::IsFbbsContinuationLine(content)) {
        converted += line_end.empty() ? "\r\n" : line_end;
      }
      converted += content;
      in_entry = false;
    }
    converted += line_end;
  });
  return converted;
}

}  // namespace areas_tool
