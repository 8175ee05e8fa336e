/*
 * Turns the minutes of a call into a fixed end time, from which a prompt learns what is due and
 * how long it may sleep. Nothing here sets warned or used_up: the prompt must do so after an
 * event, or the same event comes again at once.
 */
#include "term/call_time.h"

#include <algorithm>

namespace term {

CallTime KeepCallTime(int minutes, CallClock::time_point now) {
  CallTime time;
  if (minutes <= 0) return time;
  time.minutes = minutes;
  time.ends_at = now + std::chrono::minutes(minutes);
  return time;
}

CallTimeEvent CallTimeEventAt(const CallTime& time, CallClock::time_point now) {
  if (!time.ends_at || time.used_up) return CallTimeEvent::kNone;
  // Tested before the warning, so a caller whose time ran out during a transfer gets no late
  // warning.
  if (now >= *time.ends_at) return CallTimeEvent::kUsedUp;
  if (!time.warned && now >= *time.ends_at - kCallTimeWarning) return CallTimeEvent::kWarning;
  return CallTimeEvent::kNone;
}

int MillisecondsToCallTimeEvent(const CallTime& time, CallClock::time_point now) {
  if (!time.ends_at || time.used_up) return -1;
  const CallClock::time_point next = time.warned ? *time.ends_at : *time.ends_at - kCallTimeWarning;
  // Rounded up, so that a wait does not end a fraction of a millisecond before the event.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
  // A prompt waits an hour at most at a time, as for the idle limit.
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left, 0, 60 * 60 * 1000));
}

std::string CallTimeWarning(const CallTime& time, CallClock::time_point now) {
  const auto left =
      time.ends_at ? std::chrono::ceil<std::chrono::minutes>(*time.ends_at - now).count() : 0;
  // 90 seconds left reads as 2 minutes, and the text never says 0.
  const auto minutes = std::max<std::chrono::minutes::rep>(left, 1);
  return "Only " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
         " left in this call.";
}

}  // namespace term
