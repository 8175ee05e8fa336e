/*
 * Compares a file's day number with today's, asking the date source on every call but recomputing
 * today's number only when the date differs from the cached one.
 */
#include "packet/date_window.h"

#include <utility>

#include "packet/dates.h"

namespace packet {

bool InsideDateWindow(std::uint16_t file_day_number, int days_back,
                      std::uint16_t today_day_number) {
  // The sum is an int, so 65530 + 10 compares as 65540 and does not wrap past 16 bits.
  return days_back == kAllFiles || file_day_number + days_back >= today_day_number;
}

machine::DosDate SystemToday::operator()() {
  const std::time_t now = std::time(nullptr);
  if (now != second_) {
    date_ = machine::today();
    second_ = now;
  }
  return date_;
}

DateWindow::DateWindow(int days_back, TodaySource today)
    : days_back_(days_back), today_(std::move(today)) {}

bool DateWindow::contains(std::uint16_t packed_date) const {
  if (days_back_ == kAllFiles) return true;
  const machine::DosDate date = today_();
  // The cached date starts as all zeros, which no real date equals, so the first call computes the
  // number.
  if (date.year != today_date_.year || date.month != today_date_.month ||
      date.day != today_date_.day) {
    today_date_ = date;
    today_number_ = DayNumber(SystemDateText(date));
  }
  return InsideDateWindow(PackedDateDayNumber(packed_date), days_back_, today_number_);
}

}  // namespace packet
