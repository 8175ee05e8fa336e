#pragma once
// Bytes 7-Zip cannot shrink, half of them 0xFF: stored as they are, they
// fill a packet with bytes that a telnet line must double.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quiv_test {

inline std::string Uncompressible(std::size_t size) {
  std::string bytes(size, '\xff');
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < size; i += 2) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}

}  // namespace quiv_test
