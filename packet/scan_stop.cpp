/*
 * Does the timed look at the line: each one sets the next 10 ms from now, then throws if the
 * caller has gone.
 */
#include "packet/scan_stop.h"

#include <time.h>

#include "term/serial_port.h"

namespace packet {

void ScanStop::check_now() {
  next_check_ = now() + kInterval;
  if (term::CallerHasGone(terminal_)) throw ScanStopped();
}

std::chrono::nanoseconds ScanStop::now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace packet
