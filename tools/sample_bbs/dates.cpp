/*
 * Converts between calendar dates and the system clock, all in local time. LocalToday reads the
 * clock, ParseIsoDate takes a date from text, and LocalNoon turns either one's result into a time
 * stamp some days earlier.
 */
#include <charconv>
#include <ctime>

#include "tools/sample_bbs/sample_bbs.h"

namespace sample_bbs {

CivilDate LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Noon with tm_isdst at -1 lets mktime work out summer time itself, and leaves hours to spare on
// both sides, so an hour's shift can't move the result to another day. For 2024-03-01 and days_ago
// 1, tm_mday is 0, which mktime reads as 29 February.
std::time_t LocalNoon(const CivilDate& today, int days_ago) {
  std::tm local{};
  local.tm_year = today.year - 1900;
  local.tm_mon = today.month - 1;
  local.tm_mday = today.day - days_ago;  // mktime carries into months and years
  local.tm_hour = 12;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::optional<CivilDate> ParseIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  CivilDate date;
  auto number = [&](std::size_t at, std::size_t width, int& out) {
    const char* first = text.data() + at;
    auto [end, error] = std::from_chars(first, first + width, out);
    // A field counts only when its digits fill it: from_chars skips no blanks, so "2024- 1-05"
    // fails at the month, and "2024-1x-05" stops one character short.
    return error == std::errc{} && end == first + width;
  };
  if (!number(0, 4, date.year) || !number(5, 2, date.month) || !number(8, 2, date.day)) {
    return std::nullopt;
  }
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return std::nullopt;
  return date;
}

}  // namespace sample_bbs
