#pragma once
// Which files are new enough for the packet: a file dated F (a day number)
// is inside when days back is 999 (all files) or F + days back reaches
// today's day number.

#include <cstdint>
#include <functional>

#include "machine/clock.h"

namespace packet {

inline constexpr int kAllFiles = 999;

bool InsideDateWindow(std::uint16_t file_day_number, int days_back, std::uint16_t today_day_number);

// The window over DOS packed dates, with today's date taken afresh for every
// file (a scan that runs over midnight moves with it).
class DateWindow {
 public:
  using TodaySource = std::function<machine::DosDate()>;
  DateWindow(int days_back, TodaySource today);
  bool contains(std::uint16_t packed_date) const;

 private:
  int days_back_;
  TodaySource today_;
};

}  // namespace packet
