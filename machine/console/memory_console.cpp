/*
 * Pushed keys wait in a queue and are read back in push order.
 */
#include "machine/console/console.h"

namespace machine {

void MemoryConsole::push_key(PcKey key) { keys_.push_back(std::move(key)); }

void MemoryConsole::push_text(std::string_view text) {
  // The count form keeps a NUL as a one-character key.
  for (const char c : text) keys_.push_back(PcKey{std::string(1, c), 0});
}

std::optional<PcKey> MemoryConsole::read_key() {
  if (keys_.empty()) return std::nullopt;
  PcKey key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

}  // namespace machine
