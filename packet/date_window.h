#pragma once
// Which files are new enough for the packet: a file dated F (a day number)
// is inside when days back is 999 (all files) or F + days back reaches
// today's day number.

#include <cstdint>
#include <ctime>
#include <functional>

#include "machine/host/clock.h"

namespace packet {

inline constexpr int kAllFiles = 999;

bool InsideDateWindow(std::uint16_t file_day_number, int days_back, std::uint16_t today_day_number);

// Today by the system clock, read again whenever the clock has moved on to
// another second (the date cannot change within one): a scan asks for every
// file, and reading the date costs a host call.
class SystemToday {
 public:
  machine::DosDate operator()();

 private:
  std::time_t second_ = -1;
  machine::DosDate date_;
};

// The window over DOS packed dates, with today's date taken afresh for every
// file (a scan that runs over midnight moves with it).
class DateWindow {
 public:
  using TodaySource = std::function<machine::DosDate()>;
  DateWindow(int days_back, TodaySource today = SystemToday{});
  bool contains(std::uint16_t packed_date) const;

 private:
  int days_back_;
  TodaySource today_;
  // The day number of the date asked for last: the date seldom changes.
  mutable machine::DosDate today_date_{0, 0, 0, 0};
  mutable std::uint16_t today_number_ = 0;
};

}  // namespace packet
