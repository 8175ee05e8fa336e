#pragma once
// The DOS clock, read from the host's local time on every call (nothing is
// cached, so that a pinned host clock, as libfaketime gives, is what DOS shows).

#include <cstdint>
#include <ctime>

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

// A host time stamp as a directory entry holds it: the packed time
// (hour << 11 | minute << 5 | second / 2) and date ((year - 1980) << 9 |
// month << 5 | day) in local time, clamped to 1980-01-01 .. 2107-12-31.
struct PackedDosStamp {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};
PackedDosStamp pack_dos_stamp(std::time_t stamp);

}  // namespace machine
