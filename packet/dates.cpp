/*
 * Converts between packed DOS dates, MM-DD-YYYY texts and 16-bit day numbers. DayNumber reads
 * fixed text positions, and PackedDateDayNumber repeats its formula straight from the bits, so the
 * two must change together or stored and scanned dates stop comparing. Nothing here rejects a bad
 * date: odd fields simply go into the sum.
 */
#include "packet/dates.h"

#include <array>

namespace packet {

namespace {

std::string two_digits(int value) {
  std::string text = std::to_string(value);
  return value < 10 ? "0" + text : text;
}

// The leading decimal number of a field, as BASIC's VAL reads it: blanks
// skipped, then digits up to the first other character; none is 0.
int field_value(std::string_view text, std::size_t start, std::size_t length) {
  if (start >= text.size()) return 0;
  const std::string_view field = text.substr(start, length);
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  int value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
  }
  return value;
}

}  // namespace

std::string DosDateText(std::uint16_t packed_date) {
  const int lo = packed_date & 0xFF;
  const int hi = packed_date >> 8;
  const int day = lo & 31;
  // The month's top bit is the lowest bit of the high byte: 0x5B21 gives 33 / 32 + 8 * 1 = 9, day
  // 1 and year 1980 + 45, so 09-01-2025.
  const int month = (lo / 32) + 8 * (hi & 1);
  const int year = 1980 + hi / 2;
  const std::string year_part = two_digits(year % 100);
  return two_digits(month) + "-" + two_digits(day) + (year < 2000 ? "-19" : "-20") + year_part;
}

std::uint16_t DayNumber(std::string_view date_text) {
  const int mm = field_value(date_text, 0, 2);
  const int dd = field_value(date_text, 3, 2);
  const int yyyy = field_value(date_text, 6, 4);
  const int n = mm * 32 + dd + (yyyy - 1980) * 365;
  // Keeps the low 16 bits: an empty text has year 0, so n is -722700 and the result 63732.
  return static_cast<std::uint16_t>(n);
}

std::uint16_t PackedDateDayNumber(std::uint16_t packed_date) {
  const int lo = packed_date & 0xFF;
  const int hi = packed_date >> 8;
  const int year = 1980 + hi / 2;
  // Goes through the two-digit year as the text does, so 2100 counts as 2000.
  const int text_year = (year < 2000 ? 1900 : 2000) + year % 100;
  const int n = ((lo / 32) + 8 * (hi & 1)) * 32 + (lo & 31) + (text_year - 1980) * 365;
  return static_cast<std::uint16_t>(n);
}

std::string SystemDateText(const machine::DosDate& date) {
  std::string year = std::to_string(date.year);
  while (year.size() < 4) year.insert(year.begin(), '0');
  return two_digits(date.month) + "-" + two_digits(date.day) + "-" + year;
}

std::string DayCode(const machine::DosDate& date) {
  static constexpr std::array<const char*, 7> kCodes = {"SU1", "MO1", "TU1", "WE1",
                                                        "TH1", "FR1", "SA1"};
  // The double modulo keeps a negative weekday inside the table: -1 becomes 6, "SA1".
  return kCodes[static_cast<std::size_t>(((date.weekday % 7) + 7) % 7)];
}

}  // namespace packet
