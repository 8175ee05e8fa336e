/*
 * Decodes header records, description text, the configured database directory and area numbers
 * from byte spans the caller holds. Header names and the description lines passed to a callback
 * are views into those bytes, which must outlive them. For a description, for_each_line gets its
 * first line end from first_end_from and later ones from next_end; both fall back on search_on,
 * which extends the searched stretch through find_line_end. The lookups rely on ends_ being sorted
 * and complete for that stretch.
 */
#include "packet/fdb_records.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/host/le_bytes.h"
#include "packet/fbbs_list.h"

namespace packet {

using machine::get_u16;
using machine::get_u32;

namespace {
constexpr std::size_t kDescWidth = 80;
}  // namespace

// The span's fixed extent puts every field offset inside the record, so none is checked here.
FdbHeader ParseFdbHeader(std::span<const std::uint8_t, fdb_header::kRecordSize> record) {
  FdbHeader header;
  // The length byte comes from disk and may exceed the field: 200 is cut to 12, so the name can't
  // run on into the size.
  const int length =
      std::min<int>(record[fdb_header::kNameLengthOffset], fdb_header::kMaxNameLength);
  header.name =
      std::string_view(reinterpret_cast<const char*>(record.data() + fdb_header::kNameOffset),
                       static_cast<std::size_t>(length));
  header.size = get_u32(record, fdb_header::kSizeOffset);
  header.date = get_u16(record, fdb_header::kDateOffset);
  header.flags = record[fdb_header::kFlagsOffset];
  header.must_be_zero = record[fdb_header::kMustBeZeroOffset];
  header.desc_position = get_u32(record, fdb_header::kDescPositionOffset);
  return header;
}

bool FdbHeaderTaken(const FdbHeader& header) {
  // Only the bits in the mask exclude a file: flags 4 passes, while 12 fails because it contains
  // 8.
  return (header.flags & fdb_header::kExcludedFlags) == 0 && header.must_be_zero == 0;
}

std::string ReadDescLine(std::span<const std::uint8_t> text, std::uint64_t& position, bool& ended) {
  // A position past the end is clamped, giving an empty line with `ended` true.
  const std::size_t start =
      position < text.size() ? static_cast<std::size_t>(position) : text.size();
  const auto first = text.begin() + static_cast<std::ptrdiff_t>(start);
  // A CR without a LF after it doesn't end the line; it stays in the text and the search goes on.
  // With "AB", CR, LF, "CD", zero, the first call from 0 returns AB and moves to 4, the second
  // returns CD and moves to 7.
  for (auto at =
           std::find_if(first, text.end(), [](std::uint8_t c) { return c == 0 || c == '\r'; });
       at != text.end();
       at = std::find_if(at + 1, text.end(), [](std::uint8_t c) { return c == 0 || c == '\r'; })) {
    const std::size_t i = static_cast<std::size_t>(at - text.begin());
    if (*at == 0) {
      ended = true;
      position = i + 1;
      return std::string(first, at);
    }
    if (i + 1 < text.size() && text[i + 1] == '\n') {
      ended = false;
      position = i + 2;
      return std::string(first, at);
    }
  }
  ended = true;
  position = text.size();
  return std::string(first, text.end());
}

namespace {

#if !defined(__SSE2__)
// 0x80 in every byte of `word` that is zero, and nothing in the others.
constexpr std::uint64_t zero_bytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  // The addition sets a byte's top bit when any of its low seven bits is set, and can't carry into
  // the next byte, as 7F + 7F is FE. A zero byte gives 7F, inverted to 80; 0D gives 8C, which
  // becomes FF and inverts to 0.
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}
#endif

// The first line end at or after `from`, or `size` when there is none.
std::size_t find_line_end(const std::uint8_t* bytes, std::size_t from, std::size_t size) {
  // bytes[i] is a zero or a CR.
  auto is_end = [&](std::size_t i) { return bytes[i] == 0 || (i + 1 < size && bytes[i + 1] == '\n'); };
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen bytes at a time, each zero or CR found by its bit.
  const __m128i zeros = _mm_setzero_si128();
  const __m128i crs = _mm_set1_epi8('\r');
  for (; i + 16 <= size; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // Each pass clears the lowest set bit, so candidates come in text order. Hits at bytes 3 and 9
    // give the mask 0x208: 3 is tested first, and 9 only if 3 is a CR without a LF.
    for (auto hits = static_cast<unsigned>(_mm_movemask_epi8(
             _mm_or_si128(_mm_cmpeq_epi8(block, zeros), _mm_cmpeq_epi8(block, crs))));
         hits != 0; hits &= hits - 1) {
      const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(hits));
      if (is_end(at)) return at;
    }
  }
#else
  // Only in little-endian order does the lowest set bit belong to the lowest address. A hit in
  // byte 2 is bit 23, and 23 / 8 gives 2 again.
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time, each zero or CR found by its bit.
    constexpr std::uint64_t kCrs = 0x0101010101010101 * '\r';
    for (; i + 8 <= size; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      for (std::uint64_t hits = zero_bytes(word) | zero_bytes(word ^ kCrs); hits != 0;
           hits &= hits - 1) {
        const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
        if (is_end(at)) return at;
      }
    }
  }
#endif
  // Takes the tail too short for a block, or the whole text where no block loop ran.
  for (; i < size; ++i) {
    if ((bytes[i] == 0 || bytes[i] == '\r') && is_end(i)) return i;
  }
  return size;
}

}  // namespace

void DescriptionText::assign(std::span<const std::uint8_t> text) {
  text_ = text;
  ends_.clear();
  // An empty stretch at 0: a first description at 900 lies past searched_to_, so the search starts
  // at 900.
  searched_from_ = 0;
  searched_to_ = 0;
  searched_all_ = false;
  hint_ = 0;
}

void DescriptionText::search_all() {
  ends_.clear();
  for (std::size_t at = find_line_end(text_.data(), 0, text_.size()); at < text_.size();
       at = find_line_end(text_.data(), at + 1, text_.size())) {
    ends_.push_back(at);
  }
  searched_from_ = 0;
  searched_to_ = text_.size();
  searched_all_ = true;
  hint_ = 0;
}

std::size_t DescriptionText::search_on() {
  if (searched_to_ >= text_.size()) return ends_.size();
  const std::size_t at = find_line_end(text_.data(), searched_to_, text_.size());
  if (at == text_.size()) {
    searched_to_ = at;
    return ends_.size();
  }
  // Going on one byte past the end is enough: after a CR this is its LF, which is no end itself.
  searched_to_ = at + 1;
  ends_.push_back(at);
  return ends_.size() - 1;
}

std::size_t DescriptionText::next_end(std::size_t index) {
  // Past the last end found, the search goes on from where it stopped.
  return index + 1 < ends_.size() ? index + 1 : search_on();
}

std::size_t DescriptionText::first_end_from(std::size_t position) {
  if (position < searched_from_) {
    search_all();  // once: searched_from_ is 0 from now on
  } else if (position > searched_to_) {
    // The text in between is never searched; the ends kept so far are let go.
    ends_.clear();
    // The stretch must restart here, since ends_ has to hold every end between its bounds and the
    // skipped text may contain some.
    searched_from_ = searched_to_ = position;
    hint_ = 0;
  }
  // The hint is used only when it is what the binary search would return: the end before it lies
  // below `position` and its own does not. With ends 10, 25, 40 and hint 1, position 12 takes
  // index 1, but 30 fails the test and the search finds 2. The hint can be one past the size after
  // a description that ran to the end of the text, hence the bound check.
  std::size_t index;
  // Descriptions usually follow each other in the file.
  if (hint_ <= ends_.size() && (hint_ == ends_.size() || ends_[hint_] >= position) &&
      (hint_ == 0 || ends_[hint_ - 1] < position)) {
    index = hint_;
  } else {
    index = static_cast<std::size_t>(std::lower_bound(ends_.begin(), ends_.end(), position) -
                                     ends_.begin());
  }
  if (index < ends_.size()) return index;
  // Every end found lies before `position`, and the text up to searched_to_
  // (at or past `position`) has no other.
  return search_on();
}

std::string_view DescriptionText::fitted(std::size_t begin, std::size_t end) const {
  // The cut comes before the trimming, so blanks exposed by the cut go too: 78 characters, five
  // spaces and an x are cut to 80, then trimmed to 78.
  std::size_t length = std::min(end - begin, kDescWidth);
  const char* const line = reinterpret_cast<const char*>(text_.data() + begin);
  while (length > 0 && line[length - 1] == ' ') --length;
  return std::string_view(line, length);
}

std::vector<std::string> FdbDescriptionLines(std::span<const std::uint8_t> text,
                                             std::uint32_t position) {
  std::vector<std::string> lines;
  DescriptionText description;
  description.assign(text);
  // TABs are replaced after the trimming, so a trailing TAB remains as a trailing space.
  description.for_each_line(
      position, [&lines](std::string_view line) { lines.push_back(TabsToSpaces(line)); });
  return lines;
}

std::string FileDatabaseDirectory(std::span<const std::uint8_t> config_ra,
                                  std::string_view ra_dir) {
  std::string directory;
  if (config_ra.size() > static_cast<std::size_t>(config_ra::kFileDatabaseLengthOffset)) {
    const std::size_t length = std::min<std::size_t>(
        config_ra[config_ra::kFileDatabaseLengthOffset], config_ra::kFileDatabaseMaxLength);
    const std::size_t start = config_ra::kFileDatabaseTextOffset;
    // A file that stops inside the directory text yields the part present; a zero length leaves
    // the string empty for the fallback below.
    const std::size_t end = std::min(config_ra.size(), start + length);
    if (end > start) directory.assign(config_ra.begin() + start, config_ra.begin() + end);
  }
  if (directory.empty()) directory = ra_dir;
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  return directory;
}

DatabaseIndex::DatabaseIndex(std::span<const std::uint8_t> files_rdx)
    : first_(std::size_t{std::numeric_limits<std::uint16_t>::max()} + 1, 0) {
  // Only the first entry of an area number is stored: 5, 7, 5 gives 1 for area 5 and 2 for area 7.
  // An odd last byte is ignored. The table has 65536 places, so any 16-bit number can index it
  // unchecked.
  for (std::size_t i = 0; i + 1 < files_rdx.size(); i += 2) {
    std::uint32_t& first = first_[get_u16(files_rdx, i)];
    if (first == 0) first = static_cast<std::uint32_t>(i / 2 + 1);
  }
}

std::optional<int> DatabaseIndex::number(std::uint16_t area_number) const {
  const std::uint32_t first = first_[area_number];
  if (first == 0) return std::nullopt;
  return static_cast<int>(first);
}

}  // namespace packet
