/*
 * Builds the fixed-size records of the packet files as byte arrays. Each builder starts from a
 * filled record, cuts its text to the room the layout gives and then puts text and numbers at
 * their offsets. Area records leave their counters at zero, and SetAreaCounters patches them in
 * once the totals are known.
 */
#include "packet/packet_records.h"

#include <algorithm>

#include "packet/le_bytes.h"

namespace packet {

namespace {

// Text of nothing but spaces becomes empty; "AB  " has its last other character at index 1 and
// keeps two characters.
std::string_view trim_trailing_spaces(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

// Copies without any bounds check, so callers must first cut the text to what fits after the
// offset.
template <std::size_t N>
void put_text(std::array<std::uint8_t, N>& record, std::size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

areas_dat::Record AreasHeaderRecord(std::string_view text) {
  areas_dat::Record record{};
  const std::string_view kept =
      trim_trailing_spaces(text).substr(0, areas_dat::kRecordSize - areas_dat::kNameOffset);
  record[0] = static_cast<std::uint8_t>(kept.size());
  put_text(record, areas_dat::kNameOffset, kept);
  return record;
}

// The name is trimmed before it is cut, and the length byte counts what is kept: "GAMES  " stores
// 5, and zeros follow the name.
areas_dat::Record AreaRecord(std::string_view area_name, bool selected) {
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
  files_dat::Record record{};
  // The name gets no length byte here; a shorter one is followed by the zeros of the fresh record.
  const std::string_view name = fields.name.substr(0, files_dat::kMaxNameLength);
  put_text(record, files_dat::kNameOffset, name);
  put_u32(record, files_dat::kSizeOffset, fields.size);
  put_u16(record, files_dat::kDateOffset, fields.date);
  put_u32(record, files_dat::kFirstDescOffset, fields.first_desc);
  put_u32(record, files_dat::kDescCountOffset, fields.desc_count);
  put_u16(record, files_dat::kAreaOffset, fields.area);
  return record;
}

desc_dat::Record DescRecord(std::string_view text, DescFill fill) {
  desc_dat::Record record;
  // The fill must come first, since it covers the whole record; what shows of it afterwards is the
  // part behind the text.
  record.fill(fill == DescFill::kZeros ? 0 : ' ');
  const std::string_view kept = text.substr(0, desc_dat::kMaxTextLength);
  record[0] = static_cast<std::uint8_t>(kept.size());
  put_text(record, 1, kept);
  return record;
}

}  // namespace packet
