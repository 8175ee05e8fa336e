#pragma once
// RemoteAccess's file database as the FDB scan reads it, apart from the disk.
//
// CONFIG.RA, byte 3089: length of the database directory's text, which
// follows from 3090 (at most 102 characters); 0 means RA_DIR.
// FILES.RDX: 16-bit area numbers; the database number of an area is the
// position (from 1) of the first entry holding its area number.
// HDR\FDBn.HDR: 194-byte records, one per file (fields below).
// TXT\FDBn.TXT: descriptions, lines ended by CR LF, a description by a zero.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/ra_layout.h"

namespace packet {

namespace config_ra {
inline constexpr int kFileDatabaseLengthOffset = records::config_ra::kFdbDirectory;
inline constexpr int kFileDatabaseTextOffset = records::config_ra::kFdbDirectory + 1;
inline constexpr int kFileDatabaseMaxLength = records::config_ra::kFdbDirectoryRoom;
}  // namespace config_ra

namespace fdb_header {
inline constexpr int kRecordSize = 194;
inline constexpr int kNameLengthOffset = 0;
inline constexpr int kNameOffset = 1;
inline constexpr int kMaxNameLength = 12;
inline constexpr int kSizeOffset = 13;
inline constexpr int kDateOffset = 59;
inline constexpr int kFlagsOffset = 71;
inline constexpr int kMustBeZeroOffset = 72;
inline constexpr int kDescPositionOffset = 170;
inline constexpr std::uint8_t kExcludedFlags = 1 | 2 | 8;
inline constexpr std::uint32_t kNoDescription = 0xFFFFFFFF;
}  // namespace fdb_header

struct FdbHeader {
  std::string_view name;  // in the record it was read from
  std::uint32_t size = 0;
  std::uint16_t date = 0;  // DOS packed date
  std::uint8_t flags = 0;
  std::uint8_t must_be_zero = 0;
  std::uint32_t desc_position = 0;
};

FdbHeader ParseFdbHeader(std::span<const std::uint8_t, fdb_header::kRecordSize> record);
// None of the flags 1, 2, 8 and a zero byte 72.
bool FdbHeaderTaken(const FdbHeader& header);

// One description line from `position`: the bytes up to the first CR LF or
// zero byte. After CR LF the position moves past it and `ended` is false;
// after a zero byte it moves past that and `ended` is true; with neither
// before the end of the text the rest is the line and `ended` is true.
std::string ReadDescLine(std::span<const std::uint8_t> text, std::uint64_t& position, bool& ended);

// A TXT file held in memory, its line ends (a zero byte, or a CR that a LF
// follows) found as the descriptions are read and only as far as they reach:
// the text a scan skips is never searched. The ends found are kept for the
// stretch searched last, and a description that starts before that stretch
// has the whole text searched once, so a description costs its own lines,
// never a search through the same long run of text again, however many
// headers point into it and in whatever order.
class DescriptionText {
 public:
  // `text` must stay valid while the lines are read; the memory of the ends
  // is kept for the next file.
  void assign(std::span<const std::uint8_t> text);

  // Calls line(text) for each line of the description at `position`, as
  // ReadDescLine reads them, each fitted to 80 characters with its trailing
  // spaces removed (TABs still in it). None for FFFFFFFF or a position at or
  // past the end.
  template <typename LineFn>
  void for_each_line(std::uint32_t position, LineFn&& line);

 private:
  // The index in ends_ of the first end at or after `position`, searching
  // on for it when needed; ends_.size() when the text ends first.
  std::size_t first_end_from(std::size_t position);
  // The index of the end after ends_[index].
  std::size_t next_end(std::size_t index);
  // The next end past searched_to_, found and kept; ends_.size() for none.
  std::size_t search_on();
  void search_all();
  std::string_view fitted(std::size_t begin, std::size_t end) const;

  std::span<const std::uint8_t> text_;
  std::vector<std::size_t> ends_;  // every end in [searched_from_, searched_to_)
  std::size_t searched_from_ = 0;
  std::size_t searched_to_ = 0;
  bool searched_all_ = false;
  std::size_t hint_ = 0;  // where the next description's ends usually start
};

// The description lines of a header: none for the FFFFFFFF position; each
// line fitted to 80 characters, trailing spaces removed, TABs as spaces.
std::vector<std::string> FdbDescriptionLines(std::span<const std::uint8_t> text,
                                             std::uint32_t position);

// The file database directory, ending in "\".
std::string FileDatabaseDirectory(std::span<const std::uint8_t> config_ra, std::string_view ra_dir);

// The database numbers of FILES.RDX, looked up for every area of a scan
// without going through the file again each time.
class DatabaseIndex {
 public:
  explicit DatabaseIndex(std::span<const std::uint8_t> files_rdx);
  // The database number of an area number, or nullopt when no entry holds it.
  std::optional<int> number(std::uint16_t area_number) const;

 private:
  std::vector<std::uint32_t> first_;  // by area number: position from 1, 0 for none
};

template <typename LineFn>
void DescriptionText::for_each_line(std::uint32_t position, LineFn&& line) {
  if (position == fdb_header::kNoDescription || position >= text_.size()) return;
  std::size_t begin = position;
  std::size_t end_index = first_end_from(begin);
  for (;;) {
    const std::size_t end = end_index < ends_.size() ? ends_[end_index] : text_.size();
    line(fitted(begin, end));
    if (end == text_.size() || text_[end] == 0) break;
    begin = end + 2;  // past CR LF
    if (begin >= text_.size()) break;
    end_index = next_end(end_index);
  }
  hint_ = end_index + 1;
}

}  // namespace packet
