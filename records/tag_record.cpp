/*
 * Packs a file name and area position into a 15-byte tag record and unpacks them again.
 */
#include "records/tag_record.h"

#include <algorithm>

#include "machine/host/le_bytes.h"

namespace records {

std::uint16_t TagAreaPosition(const TagRecord& record) {
  return machine::get_u16(record, kTagAreaOffset);
}

std::string TagName(const TagRecord& record) {
  // A length of 13 or 14 takes area position bytes into the name; a larger one stops at the
  // record's end.
  const int length = std::min<int>(record[0], kTagMaxNameBytes);
  return std::string(record.begin() + kTagNameOffset, record.begin() + kTagNameOffset + length);
}

TagRecord MakeTagRecord(std::string_view name, std::uint16_t area_position) {
  TagRecord record{};
  // The cut at 12 keeps the name clear of the area position.
  const std::string_view kept = name.substr(0, kTagNameField);
  record[0] = static_cast<std::uint8_t>(kept.size());
  std::copy(kept.begin(), kept.end(), record.begin() + kTagNameOffset);
  machine::put_u16(record, kTagAreaOffset, area_position);
  return record;
}

}  // namespace records
