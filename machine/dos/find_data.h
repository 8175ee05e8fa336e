#pragma once
// The 43-byte find data block that DOS find-first fills.

#include <array>
#include <cstdint>
#include <string>

#include "machine/host/le_bytes.h"

namespace machine {

struct FindData {
  static constexpr int kSize = 43;
  static constexpr int kAttributeOffset = 21;
  static constexpr int kTimeOffset = 22;
  static constexpr int kDateOffset = 24;
  static constexpr int kSizeOffset = 26;
  static constexpr int kNameOffset = 30;
  static constexpr int kNameLength = 13;  // 12 characters and a NUL

  std::array<std::uint8_t, kSize> bytes{};

  std::uint8_t attribute() const { return bytes[kAttributeOffset]; }
  std::uint16_t time() const { return get_u16(bytes, kTimeOffset); }
  std::uint16_t date() const { return get_u16(bytes, kDateOffset); }
  std::uint32_t size() const { return get_u32(bytes, kSizeOffset); }
  // The name up to its NUL.
  std::string name() const;
  // Sets the 13 name bytes to zero.
  void reset_name();
};

// DOS attribute bits.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

}  // namespace machine
