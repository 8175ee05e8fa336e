#pragma once
// A caller's key from the bytes a terminal sends. The reader reads the
// terminal raw and knows the ESC [ and ESC O forms of the cursor and page
// keys itself, so the keys work alike on every TERM (a vt100 entry has no
// PgDn, an xterm in normal cursor mode sends ESC [ B where its entry says
// ESC O B). A sequence it does not know is an unknown key, never Esc.

#include <string_view>

namespace quivread {

enum class KeyCode {
  kChar, kUp, kDown, kLeft, kRight, kPageUp, kPageDown, kHome, kEnd, kInsert, kDelete,
  kEnter, kEscape, kBackspace, kTab, kF1, kResize, kUnknown,
};

struct Key {
  KeyCode code = KeyCode::kUnknown;
  char32_t ch = 0;  // kChar: the character (control characters included)
  bool operator==(const Key&) const = default;
};

inline Key Char(char32_t ch) { return {KeyCode::kChar, ch}; }

// The key of a character read alone: Enter, Tab, Backspace, Esc have their
// codes, every other character is itself.
Key KeyOfChar(char32_t ch);

struct Sequence {
  bool complete = false;
  Key key;  // when complete
  // Esc, and the character after it is a key of its own (Esc typed quickly
  // before a letter): it goes back to be read again.
  bool last_is_own_key = false;
};

// The bytes after an ESC, as far as they have come: not complete while a
// known form may still go on.
Sequence ParseEscapeSequence(std::string_view after_esc);

}  // namespace quivread
