#pragma once
// Dates as the door keeps them: MM-DD-YYYY texts, the 16-bit day number
// (month x 32 + day + (year - 1980) x 365, stored data: keep the formula) and
// the weekday code of the packet name.

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/clock.h"

namespace packet {

std::string DosDateText(std::uint16_t packed_date);
std::uint16_t DayNumber(std::string_view date_text);
std::string SystemDateText(const machine::DosDate& date);
std::string DayCode(const machine::DosDate& date);

}  // namespace packet
