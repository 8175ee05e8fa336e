/*
 * Packs fields into the fixed-size records of AREAS.DAT, FILES.DAT and DESC.DAT, and reads such
 * records back. The builders cut each text to its room first, because the copy helpers check no
 * bounds. The problem checks and the readers are independent: a reader limits the length itself,
 * so it stays inside the record even when the check would complain. The texts that the readers
 * return are views into the record's own bytes, so those bytes must outlive them.
 */
#include "records/packet_records.h"

#include <algorithm>
#include <cstring>

#include "machine/host/le_bytes.h"

namespace records {

using machine::get_u16;
using machine::get_u32;
using machine::put_u16;
using machine::put_u32;

namespace {

std::string_view trim_trailing_spaces(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

template <std::size_t N>
void put_text(std::array<std::uint8_t, N>& record, std::size_t offset, std::string_view text) {
  // Writes only the text; the zeros after it come from the caller's zero-initialised record, and
  // the caller must have cut the text to fit.
  std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Copies a short text in pieces of fixed sizes (the last one overlapping the
// one before), each done in registers: a copy of a size known only at run
// time costs more than all the record's other work. With kTabsToSpaces every
// TAB becomes a space on the way.
template <bool kTabsToSpaces, std::size_t N>
void copy_piece(std::uint8_t* out, const char* in) {
  std::uint8_t piece[N];
  std::memcpy(piece, in, N);
  if constexpr (kTabsToSpaces) {
    for (std::size_t i = 0; i < N; ++i) piece[i] = piece[i] == '\t' ? std::uint8_t{' '} : piece[i];
  }
  std::memcpy(out, piece, N);
}

// The pieces together cover exactly the text's size, so nothing past its end is read or written.
// With 20 bytes the loop copies 0..15 and the tail 4..19; with 5 bytes the two pieces are 0..3 and
// 1..4. The overlap is harmless, since both pieces are taken from the input and write the same
// values. Input and output must be separate memory.
template <bool kTabsToSpaces>
void copy_short(std::uint8_t* out, std::string_view text) {
  const char* in = text.data();
  const std::size_t size = text.size();
  if (size >= 16) {
    for (std::size_t i = 0; i + 16 <= size; i += 16) copy_piece<kTabsToSpaces, 16>(out + i, in + i);
    copy_piece<kTabsToSpaces, 16>(out + size - 16, in + size - 16);
  } else if (size >= 8) {
    copy_piece<kTabsToSpaces, 8>(out, in);
    copy_piece<kTabsToSpaces, 8>(out + size - 8, in + size - 8);
  } else if (size >= 4) {
    copy_piece<kTabsToSpaces, 4>(out, in);
    copy_piece<kTabsToSpaces, 4>(out + size - 4, in + size - 4);
  } else {
    for (std::size_t i = 0; i < size; ++i) copy_piece<kTabsToSpaces, 1>(out + i, in + i);
  }
}

}  // namespace

areas_dat::Record AreasHeaderRecord(std::string_view text) {
  areas_dat::Record record{};
  // Trimming comes before the cut, so a text longer than 254 bytes may still end in a space after
  // it. 254 is what follows the length byte, and it fits in that byte.
  const std::string_view kept =
      trim_trailing_spaces(text).substr(0, areas_dat::kRecordSize - areas_dat::kNameOffset);
  record[0] = static_cast<std::uint8_t>(kept.size());
  put_text(record, areas_dat::kNameOffset, kept);
  return record;
}

areas_dat::Record AreaRecord(std::string_view area_name, bool selected) {
  // The zeros set here also stand for the two counters until SetAreaCounters fills them in, and
  // for the unused bytes between the name and offset 246.
  areas_dat::Record record{};
  const std::string_view kept =
      trim_trailing_spaces(area_name).substr(0, areas_dat::kMaxNameLength);
  record[0] = static_cast<std::uint8_t>(kept.size());
  put_text(record, areas_dat::kNameOffset, kept);
  record[areas_dat::kSelectedOffset] = selected ? 1 : 0;
  return record;
}

void SetAreaCounters(areas_dat::Record& record, std::uint32_t first_record,
                     std::uint32_t entry_count) {
  put_u32(record, areas_dat::kFirstRecordOffset, first_record);
  put_u32(record, areas_dat::kEntryCountOffset, entry_count);
}

files_dat::Record FilesRecord(const FilesRecordFields& fields) {
  // Left uninitialised because PutFilesRecord writes all 29 bytes; a field added to the layout
  // must be written there too.
  files_dat::Record record;
  PutFilesRecord(record, fields);
  return record;
}

void PutFilesRecord(std::span<std::uint8_t, files_dat::kRecordSize> out,
                    const FilesRecordFields& fields) {
  const std::string_view name = fields.name.substr(0, files_dat::kMaxNameLength);
  // Clears all 13 bytes of the name field before the copy. The name has at most 12, so a closing
  // zero remains, which FilesRecordProblem and ReadFilesRecord look for.
  std::memset(out.data(), 0, files_dat::kNameField);
  copy_short<false>(out.data() + files_dat::kNameOffset, name);
  put_u32(out, files_dat::kSizeOffset, fields.size);
  put_u16(out, files_dat::kDateOffset, fields.date);
  put_u32(out, files_dat::kFirstDescOffset, fields.first_desc);
  put_u32(out, files_dat::kDescCountOffset, fields.desc_count);
  put_u16(out, files_dat::kAreaOffset, fields.area);
}

desc_dat::Record DescRecord(std::string_view text, DescFill fill) {
  // Left uninitialised too: the fill in PutDescRecord covers all 80 bytes.
  desc_dat::Record record;
  PutDescRecord(record, text, fill);
  return record;
}

void PutDescRecord(std::span<std::uint8_t, desc_dat::kRecordSize> out, std::string_view text,
                   DescFill fill) {
  const std::string_view kept = text.substr(0, desc_dat::kMaxTextLength);
  const std::uint8_t fill_byte = fill == DescFill::kZeros ? 0 : ' ';
  // The whole record filled in fixed-size pieces (a call to fill 79 bytes
  // costs as much as the rest), then the length over the first fill byte.
  static_assert(desc_dat::kRecordSize % 16 == 0);
  std::uint8_t pattern[16];
  std::memset(pattern, fill_byte, sizeof pattern);
  // Five pieces of 16 bytes make up the 80; the assertion above guards against a record size that
  // would let the last piece run over.
  for (std::size_t at = 0; at < desc_dat::kRecordSize; at += 16) {
    std::memcpy(out.data() + at, pattern, sizeof pattern);
  }
  // The length and text must come after the fill, which would wipe them. "AB" with spaces gives 2,
  // 'A', 'B' and 77 spaces.
  out[0] = static_cast<std::uint8_t>(kept.size());
  copy_short<true>(out.data() + 1, kept);
}

namespace {

std::string_view text_at(std::span<const std::uint8_t> record, std::size_t offset,
                         std::size_t length) {
  return {reinterpret_cast<const char*>(record.data()) + offset, length};
}

// An empty result means that the length fits.
std::string length_problem(unsigned length, unsigned room) {
  if (length <= room) return {};
  return "text length " + std::to_string(length) + " runs past its field of " +
         std::to_string(room) + " bytes";
}

}  // namespace

std::string HeaderRecordProblem(AreasSpan record) {
  // The room is 254 bytes, so a length of 255 is the one value refused.
  return length_problem(record[0], areas_dat::kRecordSize - areas_dat::kNameOffset);
}

std::string AreaRecordProblem(AreasSpan record) {
  // The limit is the 245 bytes before the counters, not the 40 that AreaRecord keeps, so a longer
  // name from another writer passes.
  return length_problem(record[0], areas_dat::kFirstRecordOffset - areas_dat::kNameOffset);
}

std::string FilesRecordProblem(FilesSpan record) {
  const auto* name = record.data() + files_dat::kNameOffset;
  if (std::find(name, name + files_dat::kNameField, 0) == name + files_dat::kNameField) {
    return "file name without its closing zero byte";
  }
  return {};
}

std::string DescRecordProblem(DescSpan record) {
  return length_problem(record[0], desc_dat::kMaxTextLength);
}

std::string_view HeaderText(AreasSpan record) {
  return text_at(record, areas_dat::kNameOffset,
                 std::min<std::size_t>(record[0], areas_dat::kRecordSize - areas_dat::kNameOffset));
}

AreaFields ReadAreaRecord(AreasSpan record) {
  AreaFields fields;
  // Uses the same 245-byte limit as AreaRecordProblem, which keeps the counters out of the name
  // whatever the length byte says.
  fields.name = text_at(record, areas_dat::kNameOffset,
                        std::min<std::size_t>(record[0], areas_dat::kFirstRecordOffset -
                                                             areas_dat::kNameOffset));
  fields.first_record = get_u32(record, areas_dat::kFirstRecordOffset);
  fields.entry_count = get_u32(record, areas_dat::kEntryCountOffset);
  // Any nonzero byte counts as selected, though AreaRecord writes just 0 or 1.
  fields.selected = record[areas_dat::kSelectedOffset] != 0;
  return fields;
}

FilesFields ReadFilesRecord(FilesSpan record) {
  FilesFields fields;
  const auto* name = record.data() + files_dat::kNameOffset;
  // Without a closing zero the search ends at the field's end, and the name is the full 13 bytes.
  fields.name = text_at(record, files_dat::kNameOffset,
                        static_cast<std::size_t>(std::find(name, name + files_dat::kNameField, 0) - name));
  fields.size = get_u32(record, files_dat::kSizeOffset);
  fields.date = get_u16(record, files_dat::kDateOffset);
  fields.first_desc = get_u32(record, files_dat::kFirstDescOffset);
  fields.desc_count = get_u32(record, files_dat::kDescCountOffset);
  fields.area = get_u16(record, files_dat::kAreaOffset);
  return fields;
}

std::string_view DescText(DescSpan record) {
  return text_at(record, 1, std::min<std::size_t>(record[0], desc_dat::kMaxTextLength));
}

}  // namespace records
