/*
 * Reads the host's real-time clock as local calendar fields, and packs time stamps into two 16-bit
 * words. Each call to today or time_of_day takes its own reading.
 */
#include "machine/host/clock.h"

#include <time.h>

namespace machine {
namespace {

struct LocalNow {
  std::tm local{};
  long nanoseconds = 0;
};

LocalNow local_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalNow result;
  // POSIX does not require localtime_r to look at TZ itself, so this picks up the current zone
  // first.
  tzset();
  localtime_r(&now.tv_sec, &result.local);
  result.nanoseconds = now.tv_nsec;
  return result;
}

}  // namespace

DosDate today() {
  const std::tm local = local_now().local;
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

DosTime time_of_day() {
  const LocalNow now = local_now();
  // 987,654,321 ns gives 98 hundredths.
  return {now.local.tm_hour, now.local.tm_min, now.local.tm_sec,
          static_cast<int>(now.nanoseconds / 10'000'000)};
}

PackedDosStamp pack_dos_stamp(std::time_t stamp) {
  std::tm local{};
  if (localtime_r(&stamp, &local) == nullptr || local.tm_year + 1900 < 1980) {
    return {0, static_cast<std::uint16_t>(1 << 5 | 1)};
  }
  if (local.tm_year + 1900 > 2107) {
    return {static_cast<std::uint16_t>(23 << 11 | 59 << 5 | 29),
            static_cast<std::uint16_t>(127 << 9 | 12 << 5 | 31)};
  }
  // Second 60 would pack as 30, past the largest valid value, 29.
  const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
  // 13:45:31 packs as 26624 + 1440 + 15 = 28079; the odd second is lost.
  return {static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | second / 2),
          static_cast<std::uint16_t>((local.tm_year + 1900 - 1980) << 9 | (local.tm_mon + 1) << 5 |
                                     local.tm_mday)};
}

}  // namespace machine
