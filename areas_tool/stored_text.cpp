#include "areas_tool/stored_text.h"

#include <cstdio>

#include "screens/cp437_text.h"

namespace areas_tool {
namespace {

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The length of the UTF-8 sequence that `lead` starts; 0 for no lead byte.
std::size_t SequenceLength(unsigned char lead) {
  return lead < 0x80                  ? 1
         : lead >= 0xC2 && lead < 0xE0 ? 2
         : lead >= 0xE0 && lead < 0xF0 ? 3
         : lead >= 0xF0 && lead < 0xF5 ? 4
                                       : 0;
}

bool Continues(std::string_view text, std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to; ++k) {
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return false;
  }
  return true;
}

// The length of the well-formed UTF-8 text with a character beyond ASCII
// at the start of `text` that leaves at most a cut last character after it;
// 0 when the text is no such UTF-8.
std::size_t Utf8BeyondAscii(std::string_view text) {
  bool beyond = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(text[i]));
    if (length == 0) return 0;
    const std::size_t present = std::min(length, text.size() - i);
    if (!Continues(text, i + 1, i + present)) return 0;
    if (present < length) break;  // cut short at the end
    beyond = beyond || length > 1;
    i += length;
  }
  return beyond ? i : 0;
}

}  // namespace

std::string StoredText(std::string_view text) {
  const std::size_t utf8 = Utf8BeyondAscii(text);
  return utf8 > 0 ? screens::Cp437(text.substr(0, utf8)) : std::string(text);
}

std::string WithoutControlBytes(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    if (c == '\t') {
      kept += ' ';
    } else if (!IsControl(static_cast<unsigned char>(c))) {
      kept += c;
    }
  }
  return kept;
}

std::string Printable(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = SequenceLength(byte);
    // Whole UTF-8 characters pass, but not the C1 controls (C2 80..9F).
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length > 1 && i + length <= text.size() && Continues(text, i + 1, i + length) && !c1) {
      shown += text.substr(i, length);
      i += length;
    } else if (length == 1 && !IsControl(byte)) {
      shown += text[i++];
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
      ++i;
    }
  }
  return shown;
}

}  // namespace areas_tool
