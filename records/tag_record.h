#pragma once
// The tag file the caller sends back: 15-byte records with nothing before,
// between or after them. A record: 0 name length, 1..12 the name (the first
// length bytes count), 13 area position (u16), the number by which the
// packet names the area.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace records {

inline constexpr int kTagRecordSize = 15;
inline constexpr int kTagNameOffset = 1;
inline constexpr int kTagNameField = 12;
inline constexpr int kTagAreaOffset = 13;
inline constexpr int kTagMaxNameBytes = 14;  // all that follows the length byte

using TagRecord = std::array<std::uint8_t, kTagRecordSize>;

std::uint16_t TagAreaPosition(const TagRecord& record);
// The k bytes after the length byte (k from byte 0, at most the 14 there are).
std::string TagName(const TagRecord& record);

// A record naming a file of the packet: the name (at most 12 bytes are
// kept) zero-filled to its field, the area position low byte first.
TagRecord MakeTagRecord(std::string_view name, std::uint16_t area_position);

}  // namespace records
