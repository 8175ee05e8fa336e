#pragma once
// Screen texts are written in the source as the characters they show; the
// door sends and stores them as code page 437 bytes.

#include <string>
#include <string_view>

namespace screens {

// UTF-8 text to CP437 bytes; a character that code page 437 lacks becomes "?".
std::string Cp437(std::string_view utf8);

}  // namespace screens
