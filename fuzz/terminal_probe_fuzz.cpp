// The caller's answers to the UTF-8 question, any bytes: every byte is either
// part of a report or kept as a key, never lost or made up.
#include <cstdlib>
#include <string_view>

#include "machine/line/terminal_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  machine::ProbeAnswers whole;
  whole.take(bytes);
  machine::ProbeAnswers split;
  for (std::size_t at = 0; at < size; at += 3) split.take(bytes.substr(at, 3));
  if (whole.other_bytes().size() > size || whole.utf8() != split.utf8() ||
      whole.other_bytes() != split.other_bytes()) {
    std::abort();
  }
  return 0;
}
