/*
 * Turns description texts into the lines of a FILES.BBS. DizLines and ParseDescriptIon convert the
 * bytes, remove control bytes and trim before they test for emptiness, so a text with nothing
 * visible counts as no description. Their results reach FilesBbsText in ListedFile records, and it
 * lays them out in columns.
 */
#include "areas_tool/descriptions.h"

#include "areas_tool/stored_text.h"
#include "door/text.h"
#include "machine/dos/files.h"

namespace areas_tool {
namespace {

constexpr char kDescriptIonEnd = '\x04';
constexpr std::size_t kNameColumns = 12;

std::string TrimTrailing(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

// The lines are views into the text, which must outlive them. A final LF starts no further line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

}  // namespace

DescriptionLines DizLines(std::string_view text) {
  // Held in a named string because Lines returns views into it. Without a ^Z, find gives npos and
  // the whole text is taken.
  const std::string stored = StoredText(text.substr(0, text.find(machine::kDosEndOfFile)));
  DescriptionLines lines;
  for (const std::string_view raw : Lines(stored)) {
    std::string line = TrimTrailing(WithoutControlBytes(raw));
    if (line.empty() && lines.empty()) continue;
    lines.push_back(std::move(line));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::map<std::string, std::string> ParseDescriptIon(std::string_view text) {
  std::map<std::string, std::string> descriptions;
  for (std::string_view line : Lines(text)) {
    std::string_view name;
    // A quoted name may hold blanks: "my file.zip" in quotes, then Tools, gives the name my
    // file.zip. A line whose quote is never closed is skipped.
    if (!line.empty() && line.front() == '"') {
      const auto close = line.find('"', 1);
      if (close == std::string_view::npos) continue;
      name = line.substr(1, close - 1);
      line.remove_prefix(close + 1);
    } else {
      const auto blank = line.find_first_of(" \t");
      name = line.substr(0, blank);
      line.remove_prefix(blank == std::string_view::npos ? line.size() : blank);
    }
    const auto start = line.find_first_not_of(" \t");
    if (name.empty() || start == std::string_view::npos) continue;
    line.remove_prefix(start);
    // The ^D is searched for in the raw line; once control bytes are removed, the mark would be
    // gone and the data after it would join the description.
    std::string description =
        TrimTrailing(WithoutControlBytes(StoredText(line.substr(0, line.find(kDescriptIonEnd)))));
    if (description.empty()) continue;
    // try_emplace leaves an existing entry as it is, and the new text then follows after a blank:
    // "Tools" and "v2" become "Tools v2".
    const auto [at, added] = descriptions.try_emplace(door::UpperCaseAscii(name), description);
    if (!added) at->second += " " + description;
  }
  return descriptions;
}

std::string FilesBbsText(const std::vector<ListedFile>& files) {
  std::string text;
  for (const ListedFile& file : files) {
    std::string line = file.dos_name;
    if (!file.lines.empty()) {
      // Pads to 12 columns, the longest 8.3 name (8 + 1 + 3); resize would cut a longer one.
      // README.TXT gets two blanks here and one more below, so its text starts in column 14.
      line.resize(kNameColumns, ' ');
      line += ' ';
      line += file.lines.front();
    }
    text += line + "\r\n";
    for (std::size_t i = 1; i < file.lines.size(); ++i) {
      text += std::string(kNameColumns, ' ') + "+" + file.lines[i] + "\r\n";
    }
  }
  return text;
}

}  // namespace areas_tool
