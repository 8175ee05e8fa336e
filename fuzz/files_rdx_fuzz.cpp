// FILES.RDX: area numbers to database numbers, checked against a plain search.
#include <cstdlib>

#include "fuzz/fuzz_door.h"
#include "machine/le_bytes.h"
#include "packet/fdb_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto rdx = quiv_fuzz::Bytes(data, size);
  const packet::DatabaseIndex index(rdx);
  // The numbers the input holds, their neighbours and the extremes.
  for (std::size_t at = 0; at + 2 <= size; at += 2) {
    const std::uint16_t held = machine::get_u16(rdx, at);
    for (const std::uint16_t area : {held, static_cast<std::uint16_t>(held + 1), std::uint16_t{0},
                                     std::uint16_t{0xFFFF}}) {
      std::optional<int> expected;
      for (std::size_t k = 0; k + 2 <= size; k += 2) {
        if (machine::get_u16(rdx, k) == area) {
          expected = static_cast<int>(k / 2 + 1);
          break;
        }
      }
      if (index.number(area) != expected) std::abort();
    }
    if (at > 64) break;  // the cost stays linear in the input
  }
  return 0;
}
