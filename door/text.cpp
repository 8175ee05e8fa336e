/*
 * Small string helpers without shared state; each returns a new string and leaves its input alone.
 * They serve fields that are padded with blanks or prefixed with a length.
 */
#include "door/text.h"

#include <algorithm>

namespace door {

std::string TrimTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string TrimBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return TrimTrailingBlanks(text.substr(start));
}

std::string UpperCaseAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    // The explicit range keeps the result independent of the locale and leaves bytes above 7Fh
    // alone.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string WithTrailingBackslash(std::string_view text) {
  std::string result(text);
  if (result.empty() || result.back() != '\\') result += '\\';
  return result;
}

std::string FitColumn(std::string_view text, std::size_t width) {
  // The result has exactly width characters: "AB" at width 4 gives "AB" and two blanks.
  std::string result(text.substr(0, std::min(text.size(), width)));
  result.resize(width, ' ');
  return result;
}

std::string BytesAsText(std::span<const std::uint8_t> data, std::size_t offset, std::size_t count) {
  // Without this test the subtraction below would wrap round to a huge count.
  if (offset >= data.size()) return {};
  const std::size_t available = std::min(count, data.size() - offset);
  return std::string(reinterpret_cast<const char*>(data.data() + offset), available);
}

}  // namespace door
