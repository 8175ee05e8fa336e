#include "term/caller_keys.h"

namespace term {
namespace {

constexpr char kEscape = '\x1b';
constexpr char kZpad = '*';
constexpr char kZdle = '\x18';  // also CAN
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

// ZPAD at the start of `bytes`: a key of its own unless ZDLE follows.
KeyExtent Zpad(std::string_view bytes) {
  if (bytes.size() == 1) return {1, false};
  if (bytes[1] == kZdle) return {2, true};
  if (bytes[1] != kZpad) return {1, true};
  if (bytes.size() == 2) return {2, false};
  return bytes[2] == kZdle ? KeyExtent{3, true} : KeyExtent{1, true};
}

std::string PcKey(char scan_code) { return std::string(1, '\0') + scan_code; }

// The scan code of a key named by its final letter (ESC [ x, ESC O x).
char ScanOfLetter(char letter) {
  switch (letter) {
    case 'A': return 'H';  // up
    case 'B': return 'P';  // down
    case 'C': return 'M';  // right
    case 'D': return 'K';  // left
    case 'H': return 'G';  // home
    case 'F': return 'O';  // end
    case 'P': return ';';  // F1..F4
    case 'Q': return '<';
    case 'R': return '=';
    case 'S': return '>';
    default: return 0;
  }
}

// The scan code of ESC [ n ~ (VT220 and xterm numbering).
char ScanOfNumber(int n) {
  switch (n) {
    case 1: case 7: return 'G';    // home
    case 2: return 'R';            // insert
    case 3: return 'S';            // delete
    case 4: case 8: return 'O';    // end
    case 5: return 'I';            // page up
    case 6: return 'Q';            // page down
    case 11: case 12: case 13: case 14: case 15: return static_cast<char>(';' + n - 11);  // F1..F5
    case 17: case 18: case 19: case 20: case 21: return static_cast<char>('@' + n - 17);  // F6..F10
    case 23: return '\x85';        // F11
    case 24: return '\x86';        // F12
    default: return 0;
  }
}

}  // namespace

std::string PcKeyOfSequence(std::string_view sequence) {
  if (sequence.size() < 3 || sequence[0] != kEscape) return {};
  char scan = 0;
  if (sequence[1] == 'O' && sequence.size() == 3) {
    scan = ScanOfLetter(sequence[2]);
  } else if (sequence[1] == '[' && sequence[2] == '[' && sequence.size() == 4) {
    // The Linux console's F1..F5.
    if (sequence[3] >= 'A' && sequence[3] <= 'E') scan = static_cast<char>(';' + sequence[3] - 'A');
  } else if (sequence[1] == '[') {
    const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
    const char final_byte = sequence.back();
    // The first parameter; a second one (xterm's modifiers) changes nothing.
    int first = 0;
    bool digits = false;
    for (const char c : parameters) {
      if (c == ';') break;
      if (c < '0' || c > '9' || first > 99) return {};
      first = first * 10 + (c - '0');
      digits = true;
    }
    if (final_byte == '~') {
      scan = digits ? ScanOfNumber(first) : 0;
    } else if (!digits || first == 1) {
      scan = ScanOfLetter(final_byte);
    }
  }
  return scan != 0 ? PcKey(scan) : std::string();
}

bool IsTransferFrame(std::string_view key) {
  return !key.empty() && (key[0] == kZdle || (key[0] == kZpad && key.size() > 1));
}

KeyExtent FirstKeyExtent(std::string_view bytes) {
  if (bytes.empty()) return {0, false};
  if (bytes[0] == kZpad) return Zpad(bytes);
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
