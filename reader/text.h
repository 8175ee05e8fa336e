#pragma once
// Packet text for people and for JSON: CP437 shown as UTF-8, DOS dates as
// YYYY-MM-DD, sizes in K and M.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace reader {

std::string Utf8(std::string_view cp437);
// A name typed by the caller (UTF-8) in the packet's code page; nullopt when
// a character has no CP437 byte or the text is no UTF-8.
std::optional<std::string> Cp437(std::string_view utf8);

// The DOS packed date as YYYY-MM-DD (the fields as stored, even when they
// make no calendar date).
std::string DateText(std::uint16_t dos_date);
// YYYY-MM-DD (1980..2107) as a DOS packed date, which orders like the date.
std::optional<std::uint16_t> ParseDate(std::string_view text);

// "512", "12K", "3.4M": bytes below 1 K, whole K below 1 M, tenths of M above.
std::string SizeText(std::uint32_t size);

// A UTF-8 text as a JSON string, quotes included.
std::string JsonString(std::string_view utf8);

// Display columns of a UTF-8 text (one per code point: CP437 has no wide
// or combining characters).
std::size_t Columns(std::string_view utf8);
// Blanks before (PadLeft) or after (PadRight) up to `width` columns; a
// longer text stays as it is. FitColumns cuts or pads to exactly `width`.
std::string PadLeft(const std::string& utf8, std::size_t width);
std::string PadRight(const std::string& utf8, std::size_t width);
std::string FitColumns(const std::string& utf8, std::size_t width);

}  // namespace reader
