#pragma once
// Little-endian numbers inside byte records: DOS and the PC keep every
// multi-byte number low byte first, and so do the files written on them.
// The offset is the number's first byte within `bytes`.

#include <cstddef>
#include <cstdint>
#include <span>

namespace machine {

inline void put_u16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put_u32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

inline std::uint16_t get_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  }
  return value;
}

// For records that may be cut short: bytes beyond `bytes` read as 0, as if
// the record had been filled out with zeros.
inline std::uint16_t get_u16_zero_filled(std::span<const std::uint8_t> bytes, std::size_t offset) {
  const auto byte_at = [&](std::size_t i) -> std::uint16_t {
    return i < bytes.size() ? bytes[i] : 0;
  };
  return static_cast<std::uint16_t>(byte_at(offset) | byte_at(offset + 1) << 8);
}

}  // namespace machine
