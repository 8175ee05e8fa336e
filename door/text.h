#pragma once
// Text helpers for the door's records and configuration.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace door {

// Blanks are spaces only; tabs and other characters stay.
std::string TrimTrailingBlanks(std::string_view text);
std::string TrimBlanks(std::string_view text);
// Letters a to z turned into capitals; every other byte unchanged.
std::string UpperCaseAscii(std::string_view text);
// The text with a "\" appended unless it already ends in one.
std::string WithTrailingBackslash(std::string_view text);
// Cut after `width` characters, blanks added up to `width`.
std::string FitColumn(std::string_view text, std::size_t width);

// `count` bytes from `offset` as characters, cut at the end of `data`.
std::string BytesAsText(std::span<const std::uint8_t> data, std::size_t offset, std::size_t count);

}  // namespace door
