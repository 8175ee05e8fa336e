#pragma once
// Tag records and tag files as the offline reader writes them.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/tag_record.h"

namespace transfer_test {

// Length byte (the name's length unless given), 12 name bytes (zero-filled),
// area position low byte first.
inline transfer::TagRecord MakeTagRecord(std::string_view name, std::uint16_t area,
                                         int length_byte = -1) {
  transfer::TagRecord record{};
  record[0] = static_cast<std::uint8_t>(length_byte < 0 ? name.size() : length_byte);
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 12), record.begin() + 1);
  record[13] = static_cast<std::uint8_t>(area & 0xFF);
  record[14] = static_cast<std::uint8_t>(area >> 8);
  return record;
}

inline std::string TagFileBytes(const std::vector<transfer::TagRecord>& records) {
  std::string bytes;
  for (const auto& r : records) bytes.append(r.begin(), r.end());
  return bytes;
}

}  // namespace transfer_test
