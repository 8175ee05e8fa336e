#pragma once
// Code page 437, the PC's character set, and the Unicode characters that show it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace machine {

// The glyph the PC shows for a byte (0 shows as a blank, 1..31 as the
// graphic characters of the screen font).
char32_t Cp437ToUnicode(std::uint8_t byte);
// The byte for a Unicode character, when code page 437 has it.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

std::string Utf8Encode(char32_t code_point);
// CP437 text to UTF-8, byte by byte.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace machine
