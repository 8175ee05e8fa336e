#pragma once
// Finding files in a packet: by a text in the name or any description line,
// ignoring case (ASCII and CP437's accented letters), across all areas; and
// by date.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "reader/packet.h"

namespace reader {

// FILES.DAT record numbers in area order, then list order.
using FileList = std::vector<std::uint32_t>;

// The files of one area, or of every area (position 0), dated `newer` or
// later when that is given.
FileList ListFiles(const Packet& packet, std::uint32_t area_position,
                   std::optional<std::uint16_t> newer = std::nullopt);

// `text` is CP437; the empty text finds nothing.
FileList SearchFiles(const Packet& packet, std::string_view text);

// The case-folding test on its own, for the reader's "next hit".
bool FileMatches(const Packet& packet, const FileEntry& entry, std::string_view folded_text);
std::string FoldCase(std::string_view cp437);

// Where a folded text first stands in a CP437 text, any case; npos if not.
std::size_t FindFolded(std::string_view cp437, std::string_view folded_text);
// The first description line that holds a folded text, if one does.
std::optional<std::uint32_t> MatchingLine(const Packet& packet, const FileEntry& entry,
                                          std::string_view folded_text);

}  // namespace reader
