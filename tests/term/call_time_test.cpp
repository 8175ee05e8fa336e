/*
 * Checks the time limit of a call: which event is due at a moment, how long to wait for the next
 * one, and how the warning is worded. Times are passed in as offsets from a fixed start, so
 * nothing sleeps or reads a clock.
 */
#include "term/call_time.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using term::CallTimeEvent;

TEST(CallTime, WarnsOnceThenEndsAtItsMinutes) {
  const term::CallClock::time_point start{};
  struct Case {
    const char* label;
    int minutes;
    seconds at;
    bool warned;
    CallTimeEvent event;
    int wait_ms;  // to the next event
  };
  // The warning falls two minutes before the end, at minute 8 of 10. A wait of -1 means no event
  // will come, and a long wait is cut to an hour: a day's warning is 1438 minutes off, yet
  // 3,600,000 ms is expected.
  const Case cases[] = {
      {"at the start", 10, seconds(0), false, CallTimeEvent::kNone, 8 * 60 * 1000},
      {"just before the warning", 10, seconds(8 * 60 - 1), false, CallTimeEvent::kNone, 1000},
      {"two minutes left", 10, seconds(8 * 60), false, CallTimeEvent::kWarning, 0},
      {"warned, one minute left", 10, seconds(9 * 60), true, CallTimeEvent::kNone, 60 * 1000},
      {"used up", 10, seconds(10 * 60), true, CallTimeEvent::kUsedUp, 0},
      {"used up, never warned", 10, seconds(11 * 60), false, CallTimeEvent::kUsedUp, 0},
      {"one minute to begin with", 1, seconds(0), false, CallTimeEvent::kWarning, 0},
      {"no minutes: nothing kept", 0, seconds(99 * 60), false, CallTimeEvent::kNone, -1},
      {"a day's minutes wait an hour at a time", 24 * 60, seconds(0), false, CallTimeEvent::kNone,
       60 * 60 * 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    term::CallTime time = term::KeepCallTime(c.minutes, start);
    time.warned = c.warned;
    EXPECT_EQ(term::CallTimeEventAt(time, start + c.at), c.event);
    EXPECT_EQ(term::MillisecondsToCallTimeEvent(time, start + c.at), c.wait_ms);
  }
}

TEST(CallTime, TheWarningCountsTheMinutesLeft) {
  const term::CallClock::time_point start{};
  const term::CallTime time = term::KeepCallTime(5, start);
  EXPECT_EQ(term::CallTimeWarning(time, start + minutes(3)), "Only 2 minutes left in this call.");
  // At 4:10 of 5 minutes, 50 seconds remain; the part minute is rounded up.
  EXPECT_EQ(term::CallTimeWarning(time, start + minutes(4) + seconds(10)),
            "Only 1 minute left in this call.");
}

}  // namespace
