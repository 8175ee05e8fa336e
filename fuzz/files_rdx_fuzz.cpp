// FILES.RDX: area numbers to database numbers (the position of the first
// entry that holds the area number), checked against one pass over the file.
#include <array>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_door.h"
#include "machine/host/le_bytes.h"
#include "packet/fdb_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto rdx = quiv_fuzz::Bytes(data, size);
  const packet::DatabaseIndex index(rdx);
  static std::array<int, 65536> first{};  // 0: no entry; cleared again below
  std::vector<std::uint16_t> held;
  for (std::size_t at = 0; at + 2 <= size; at += 2) {
    const std::uint16_t area = machine::get_u16(rdx, at);
    if (first[area] == 0) {
      first[area] = static_cast<int>(at / 2 + 1);
      held.push_back(area);
    }
  }
  auto expected = [&](std::uint16_t area) {
    return first[area] == 0 ? std::optional<int>() : std::optional<int>(first[area]);
  };
  for (const std::uint16_t area : held) {
    if (index.number(area) != expected(area)) std::abort();
    const auto next = static_cast<std::uint16_t>(area + 1);
    if (index.number(next) != expected(next)) std::abort();
  }
  for (const std::uint16_t area : {std::uint16_t{0}, std::uint16_t{0x7FFF}, std::uint16_t{0xFFFF}}) {
    if (index.number(area) != expected(area)) std::abort();
  }
  for (const std::uint16_t area : held) first[area] = 0;
  return 0;
}
