#include "term/caller_keys.h"

namespace term {
namespace {

constexpr char kEscape = '\x1b';
// A caller who sends parameter bytes without end still gets keys.
constexpr std::size_t kLongestSequence = 16;

bool IsParameterOrIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x3F; }
bool IsFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// ESC "[" at the start of `bytes`.
KeyExtent ControlSequence(std::string_view bytes) {
  // The Linux console's function keys: ESC "[" "[" and one letter.
  if (bytes.size() >= 3 && bytes[2] == '[') {
    return bytes.size() >= 4 ? KeyExtent{4, true} : KeyExtent{bytes.size(), false};
  }
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (IsFinal(c)) return {i + 1, true};
    // Anything else breaks the sequence off; that byte starts the next key.
    if (!IsParameterOrIntermediate(c)) return {i, true};
    if (i + 1 >= kLongestSequence) return {i + 1, true};
  }
  return {bytes.size(), false};
}

}  // namespace

KeyExtent FirstKeyExtent(std::string_view bytes) {
  if (bytes.empty()) return {0, false};
  if (bytes[0] != kEscape) return {1, true};
  if (bytes.size() == 1) return {1, false};
  switch (bytes[1]) {
    case kEscape: return {1, true};  // the first ESC was pressed on its own
    case '[': return ControlSequence(bytes);
    case 'O':
      if (bytes.size() < 3) return {2, false};
      // A control byte or ESC cannot end it: it breaks it off instead.
      return static_cast<unsigned char>(bytes[2]) < 0x20 ? KeyExtent{2, true} : KeyExtent{3, true};
    default: return {2, true};
  }
}

bool EndsInUnfinishedSequence(std::string_view bytes) {
  while (!bytes.empty()) {
    const KeyExtent key = FirstKeyExtent(bytes);
    if (!key.finished) return true;
    bytes.remove_prefix(key.length);
  }
  return false;
}

}  // namespace term
