#pragma once
// A scan stops when the caller has gone: the carrier lost, or a hang-up
// signal. The line is asked by the clock, every 10 ms, rather than for
// every file, so that a scan stops within a few milliseconds of a hang-up
// and a long one does not spend its time asking.

#include <chrono>
#include <stdexcept>

#include "term/terminal.h"

namespace packet {

// Thrown by ScanStop::check out of an area's scan, caught by the frame.
struct ScanStopped : std::runtime_error {
  ScanStopped() : std::runtime_error("the caller has gone") {}
};

class ScanStop {
 public:
  static constexpr std::chrono::milliseconds kInterval{10};

  explicit ScanStop(term::Terminal& terminal) : terminal_(terminal) {}

  // Throws ScanStopped when the caller has gone; looks at most every kInterval.
  void check() {
    if (now() >= next_check_) check_now();
  }
  // Looks at once; throws ScanStopped when the caller has gone.
  void check_now();

 private:
  // A coarse monotonic clock: a few nanoseconds to read, a few milliseconds fine.
  static std::chrono::nanoseconds now();

  term::Terminal& terminal_;
  std::chrono::nanoseconds next_check_{0};
};

}  // namespace packet
