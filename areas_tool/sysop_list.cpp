#include "areas_tool/sysop_list.h"

#include "machine/dos/files.h"
#include "machine/dos/path.h"
#include "packet/fbbs_list.h"

namespace areas_tool {
namespace {


// A line without its end (LF, or CR LF).
std::string_view Content(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// What --prune may take for an entry: a header or a comment line reads like
// one too, but seldom starts with a word like NAME.EXT.
bool LooksLikeEntry(const packet::FbbsFileLine& line) {
  return line.first_word.find('.') != std::string::npos &&
         machine::dos_short_name(line.first_word).has_value();
}

}  // namespace

KeptList KeepSysopList(std::string_view whole, const ListedName& find, bool prune) {
  KeptList kept;
  // The door reads up to the first ^Z: what follows it is kept as it is and
  // lists nothing.
  std::string_view text = whole.substr(0, whole.find(machine::kDosEndOfFile));
  const std::string_view after_end = whole.substr(text.size());
  packet::FbbsFileLine parsed;
  const packet::FbbsFind found = [&](std::string_view name) -> std::optional<packet::FoundFile> {
    std::optional<std::string> listed = find(name);
    if (!listed) return std::nullopt;
    return packet::FoundFile{std::move(*listed)};
  };
  bool dropping = false;  // the continuation lines of a pruned entry
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
    text.remove_prefix(line.size());
    const std::string_view content = Content(line);
    if (packet::IsFbbsContinuationLine(content)) {
      if (!dropping) kept.text += line;
      continue;
    }
    packet::ParseFbbsFileLine(content, parsed);
    const std::optional<packet::FbbsMatch> match = packet::FindFbbsFile(parsed, found);
    if (match) kept.listed.insert(match->file.name);
    dropping = prune && !match && LooksLikeEntry(parsed);
    if (dropping) {
      ++kept.pruned;
    } else {
      kept.text += line;
    }
  }
  kept.text += after_end;
  return kept;
}

std::string WithEntriesAdded(std::string_view kept, std::string_view entries) {
  const std::size_t end_of_file = kept.find(machine::kDosEndOfFile);
  std::string text(kept.substr(0, end_of_file));
  if (!entries.empty() && !text.empty() && text.back() != '\n') text += "\r\n";
  text += entries;
  if (end_of_file != std::string_view::npos) text += kept.substr(end_of_file);
  return text;
}

}  // namespace areas_tool
