/*
 * Decodes UTF-8 source text into one CP437 byte for each character, so the size of the result is
 * also its width on screen.
 */
#include "screens/cp437_text.h"

#include "machine/dos/cp437.h"

namespace screens {

std::string Cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int length = 1;
    char32_t code_point = lead;
    if (lead >= 0xF0) {
      length = 4;
      code_point = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      code_point = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      code_point = lead & 0x1F;
    }
    // Adds six bits a time: ■ (E2 96 A0) starts as 2, becomes 0x96, then 0x25A0. The size check
    // stops a character cut short at the end from reading past the text.
    for (int k = 1; k < length && i + k < utf8.size(); ++k) {
      code_point = code_point << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += length;
    if (code_point < 0x80) {
      out += static_cast<char>(code_point);
    } else {
      const auto byte = machine::UnicodeToCp437(code_point);
      out += byte ? static_cast<char>(*byte) : '?';
    }
  }
  return out;
}

}  // namespace screens
