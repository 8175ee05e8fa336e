/*
 * Turns packet text, dates and sizes into what people and JSON output get, and typed names and
 * dates back into packet form. Cp437 and ParseDate check their input and give nullopt instead of a
 * partial result. The padding functions measure through Columns, which counts code points, so
 * accented letters and box glyphs line up.
 */
#include "reader/text.h"

#include <cstdio>

#include "machine/dos/cp437.h"

namespace reader {

std::string Utf8(std::string_view cp437) { return machine::Cp437ToUtf8(cp437); }

std::optional<std::string> Cp437(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte's top bits give the sequence length; a stray continuation byte or one from
    // 0xF8 up gives 0 and is refused.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > utf8.size()) return std::nullopt;
    // The mask drops the length bits: for C3 A9, 0xC3 & 0x1F is 3, and the next byte makes it 3 <<
    // 6 | 0x29 = 0xE9.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    i += length;
    // Printable ASCII stands for itself; the table's graphic glyphs for the
    // control bytes are no characters a caller means in a name.
    if (code >= 0x20 && code < 0x7F) {
      out += static_cast<char>(code);
      continue;
    }
    const auto byte = machine::UnicodeToCp437(code);
    if (!byte || *byte < 0x80) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

std::string DateText(std::uint16_t dos_date) {
  char text[16];
  // Seven bits of years since 1980, four of month, five of day: 0x5821 is 2024-01-01.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", 1980 + (dos_date >> 9), (dos_date >> 5) & 0x0F,
                dos_date & 0x1F);
  return text;
}

std::optional<std::uint16_t> ParseDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](std::size_t at, std::size_t length) -> int {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) {
      // The -1 lies below each range checked further down, so a non-digit fails there.
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

std::string SizeText(std::uint32_t size) {
  char text[32];
  if (size < 1024) {
    std::snprintf(text, sizeof text, "%u", size);
  } else if (size < 1024 * 1024) {
    // Rounds to the nearest K: 1535 gives "1K", 1536 gives "2K", and the last value below 1 M
    // gives "1024K".
    std::snprintf(text, sizeof text, "%uK", (size + 512) / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.1fM", size / (1024.0 * 1024.0));
  }
  return text;
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      // Room for the backslash, "u", four digits and the closing zero.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::size_t Columns(std::string_view utf8) {
  std::size_t columns = 0;
  for (const char c : utf8) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

std::string PadLeft(const std::string& utf8, std::size_t width) {
  const std::size_t columns = Columns(utf8);
  return columns >= width ? utf8 : std::string(width - columns, ' ') + utf8;
}

std::string PadRight(const std::string& utf8, std::size_t width) {
  const std::size_t columns = Columns(utf8);
  return columns >= width ? utf8 : utf8 + std::string(width - columns, ' ');
}

std::string FitColumns(const std::string& utf8, std::size_t width) {
  std::string out;
  std::size_t columns = 0;
  for (std::size_t i = 0; i < utf8.size() && columns < width; ++columns) {
    // Continuation bytes go along with their lead byte, so the cut never splits a character.
    std::size_t length = 1;
    while (i + length < utf8.size() && (static_cast<unsigned char>(utf8[i + length]) & 0xC0) == 0x80) ++length;
    out.append(utf8, i, length);
    i += length;
  }
  // The loop stops at width at the latest, so this difference cannot wrap.
  return out + std::string(width - columns, ' ');
}

}  // namespace reader
