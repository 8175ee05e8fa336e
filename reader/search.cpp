/*
 * Finds files by comparing CP437 bytes through one fold table, and lists them by area and date.
 * The searched text is folded once by FoldCase, while names and description lines are folded byte
 * by byte during the comparison, so the packet's bytes are neither copied nor changed. Results are
 * FILES.DAT record numbers, which Packet::file turns back into entries.
 */
#include "reader/search.h"

#include <algorithm>
#include <array>
#include <string>

namespace reader {
namespace {

// Starts as the identity, then maps capitals to small letters: 0x41 becomes 0x61 and 0x80 becomes
// 0x87, while digits and signs stay as they are.
constexpr std::array<std::uint8_t, 256> MakeFoldTable() {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 'a');
  // CP437's capitals and their small letters.
  const std::pair<std::uint8_t, std::uint8_t> pairs[] = {
      {0x80, 0x87}, {0x9A, 0x81}, {0x90, 0x82}, {0x8E, 0x84},
      {0x8F, 0x86}, {0x92, 0x91}, {0x99, 0x94}, {0xA5, 0xA4}};
  for (const auto& [capital, small] : pairs) table[capital] = small;
  return table;
}

constexpr std::array<std::uint8_t, 256> kFold = MakeFoldTable();

// `folded` must have come through FoldCase: only the haystack is folded here, so a capital left in
// it would never match.
std::size_t find_folded(std::string_view haystack, std::string_view folded) {
  if (folded.empty() || folded.size() > haystack.size()) return std::string_view::npos;
  const auto first = static_cast<std::uint8_t>(folded[0]);
  // The size check above keeps this from wrapping below zero. A haystack of 5 and a text of 3 give
  // 2, the last start with room for the text.
  const std::size_t last_start = haystack.size() - folded.size();
  for (std::size_t i = 0; i <= last_start; ++i) {
    if (kFold[static_cast<std::uint8_t>(haystack[i])] != first) continue;
    std::size_t k = 1;
    while (k < folded.size() &&
           kFold[static_cast<std::uint8_t>(haystack[i + k])] == static_cast<std::uint8_t>(folded[k])) {
      ++k;
    }
    if (k == folded.size()) return i;
  }
  return std::string_view::npos;
}

bool contains_folded(std::string_view haystack, std::string_view folded) {
  return find_folded(haystack, folded) != std::string_view::npos;
}

}  // namespace

std::string FoldCase(std::string_view cp437) {
  std::string folded(cp437);
  for (char& c : folded) c = static_cast<char>(kFold[static_cast<std::uint8_t>(c)]);
  return folded;
}

bool FileMatches(const Packet& packet, const FileEntry& entry, std::string_view folded_text) {
  if (folded_text.empty()) return false;
  if (contains_folded(entry.name, folded_text)) return true;
  for (std::uint32_t i = 0; i < entry.desc_count; ++i) {
    if (contains_folded(packet.description_line(entry.first_desc + i), folded_text)) return true;
  }
  return false;
}

std::size_t FindFolded(std::string_view cp437, std::string_view folded_text) {
  return find_folded(cp437, folded_text);
}

// Looks at description lines only, so a file that matched by its name alone gives nullopt. The
// result counts from 0 within the entry; add first_desc for the DESC.DAT record.
std::optional<std::uint32_t> MatchingLine(const Packet& packet, const FileEntry& entry,
                                          std::string_view folded_text) {
  for (std::uint32_t i = 0; i < entry.desc_count; ++i) {
    if (contains_folded(packet.description_line(entry.first_desc + i), folded_text)) return i;
  }
  return std::nullopt;
}

FileList ListFiles(const Packet& packet, std::uint32_t area_position,
                   std::optional<std::uint16_t> newer) {
  FileList list;
  for (const Area& area : packet.areas()) {
    if (area_position != 0 && area.position != area_position) continue;
    for (std::uint32_t i = 0; i < area.file_count; ++i) {
      const std::uint32_t record = area.first_record + i;
      // The entry is read only when a date was given; a file dated exactly `newer` stays in.
      if (newer && packet.file(record).date < *newer) continue;
      list.push_back(record);
    }
  }
  return list;
}

FileList SearchFiles(const Packet& packet, std::string_view text) {
  const std::string folded = FoldCase(text);
  FileList hits;
  if (folded.empty()) return hits;
  for (const Area& area : packet.areas()) {
    for (std::uint32_t i = 0; i < area.file_count; ++i) {
      const std::uint32_t record = area.first_record + i;
      if (FileMatches(packet, packet.file(record), folded)) hits.push_back(record);
    }
  }
  return hits;
}

}  // namespace reader
