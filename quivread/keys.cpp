/*
 * Turns bytes read from a terminal into keys. KeyOfChar handles a character that came alone;
 * ParseEscapeSequence handles what followed an ESC and reports whether more bytes are needed. It
 * looks only at the text it is given and keeps nothing between calls, so the caller passes the
 * whole sequence so far each time. Both escape forms share one table of final letters.
 */
#include "quivread/keys.h"

#include <string>

namespace quivread {
namespace {

// Counted without the ESC. A sequence still lacking its final byte at this length is given up as
// unknown, so endless parameter bytes cannot keep the caller waiting.
constexpr std::size_t kLongestSequence = 16;

Key code(KeyCode c) { return {c, 0}; }

Key final_key(char final) {
  switch (final) {
    case 'A': return code(KeyCode::kUp);
    case 'B': return code(KeyCode::kDown);
    case 'C': return code(KeyCode::kRight);
    case 'D': return code(KeyCode::kLeft);
    case 'H': return code(KeyCode::kHome);
    case 'F': return code(KeyCode::kEnd);
    case 'P': return code(KeyCode::kF1);
    case 'M': return code(KeyCode::kEnter);  // the keypad's Enter
    default: return code(KeyCode::kUnknown);
  }
}

// ESC [ n ~, the VT220 editing keys (and the console's Home/End, F1).
Key tilde_key(std::string_view params) {
  // Only the first parameter decides, so a modifier is ignored: "5;5" gives "5", PageUp.
  const std::string first(params.substr(0, params.find(';')));
  if (first == "1" || first == "7") return code(KeyCode::kHome);
  if (first == "4" || first == "8") return code(KeyCode::kEnd);
  if (first == "2") return code(KeyCode::kInsert);
  if (first == "3") return code(KeyCode::kDelete);
  if (first == "5") return code(KeyCode::kPageUp);
  if (first == "6") return code(KeyCode::kPageDown);
  if (first == "11") return code(KeyCode::kF1);
  return code(KeyCode::kUnknown);
}

}  // namespace

Key KeyOfChar(char32_t ch) {
  switch (ch) {
    case '\r':
    case '\n': return code(KeyCode::kEnter);
    case '\t': return code(KeyCode::kTab);
    case 8:
    case 127: return code(KeyCode::kBackspace);
    case 27: return code(KeyCode::kEscape);
    default: return Char(ch);
  }
}

Sequence ParseEscapeSequence(std::string_view s) {
  if (s.empty()) return {};
  // Two ESCs make one Esc key; the second is used up, not read again.
  if (s[0] == '\x1b') return {true, code(KeyCode::kEscape)};
  if (s[0] == 'O') {
    if (s.size() < 2) return {};
    return {true, final_key(s[1])};
  }
  if (s[0] != '[') return {true, code(KeyCode::kEscape), true};
  // CSI: parameters 0x30..0x3F, intermediates 0x20..0x2F, a final 0x40..0x7E;
  // the Linux console's F1 is ESC [ [ A.
  if (s.size() >= 2 && s[1] == '[') {
    if (s.size() < 3) return {};
    return {true, s[2] == 'A' ? code(KeyCode::kF1) : code(KeyCode::kUnknown)};
  }
  for (std::size_t i = 1; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c <= 0x3F) continue;
    if (c < 0x40 || c > 0x7E) return {true, code(KeyCode::kUnknown)};
    // The loop stopped on the final byte, so the parameters lie between it and the bracket: for
    // "[5~" i is 2 and params is "5".
    const std::string_view params = s.substr(1, i - 1);
    if (c == '~') return {true, tilde_key(params)};
    // ESC [ 1 ; 5 A and the like: the cursor key with a modifier.
    return {true, final_key(static_cast<char>(c))};
  }
  // Reached only when no final byte has come yet.
  if (s.size() >= kLongestSequence) return {true, code(KeyCode::kUnknown)};
  return {};
}

}  // namespace quivread
