#pragma once
// The DOS clock, read from the host's local time.

namespace machine {

struct DosDate {
  int year = 1980;
  int month = 1;
  int day = 1;
  int weekday = 0;  // 0 Sunday .. 6 Saturday
};

struct DosTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

DosDate today();
DosTime time_of_day();

}  // namespace machine
