#pragma once
// Dates as the door keeps them: MM-DD-YYYY texts, the 16-bit day number
// (month x 32 + day + (year - 1980) x 365, stored data: keep the formula) and
// the weekday code of the packet name.
//
// The day number is an ordering key, not a count of days: it falls back at the
// turn of a year after mid-December, and every caller uses it unchanged.

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/host/clock.h"

namespace packet {

// A DOS packed date (bits 0-4 day, 5-8 month, 9-15 year - 1980) as MM-DD-YYYY.
// The years 2100..2107 keep the prefix "20".
std::string DosDateText(std::uint16_t packed_date);
// The day number of a date text; each field is read as a decimal number,
// characters that do not form one counting 0.
std::uint16_t DayNumber(std::string_view date_text);
// DayNumber(DosDateText(packed_date)) without the text, for a scan that asks
// for every file (the years 2100..2107 count as 2000..2007 there too).
std::uint16_t PackedDateDayNumber(std::uint16_t packed_date);
// The system date as MM-DD-YYYY.
std::string SystemDateText(const machine::DosDate& date);
// "SU1" .. "SA1" for the date's weekday.
std::string DayCode(const machine::DosDate& date);

}  // namespace packet
