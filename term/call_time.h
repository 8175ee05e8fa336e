#pragma once
// The caller's time on the BBS, the minutes the drop file gives, kept at the
// door's prompts: a short warning once kCallTimeWarning is left, and the
// call's end when they are used up. Time in a transfer or a scan counts, but
// nothing is cut in the middle: only a prompt's key wait looks at the clock.

#include <chrono>
#include <optional>
#include <string>

namespace term {

using CallClock = std::chrono::steady_clock;

inline constexpr std::chrono::minutes kCallTimeWarning{2};

struct CallTime {
  std::optional<CallClock::time_point> ends_at;  // nullopt: not kept
  int minutes = 0;                               // as the drop file gave them
  bool warned = false;
  bool used_up = false;
};

// `minutes` from `now` on; none kept for 0 or less.
CallTime KeepCallTime(int minutes, CallClock::time_point now);

enum class CallTimeEvent { kNone, kWarning, kUsedUp };
// What a prompt does about the time at `now`.
CallTimeEvent CallTimeEventAt(const CallTime& time, CallClock::time_point now);
// How long a prompt may wait before the next event: -1 with none to come.
int MillisecondsToCallTimeEvent(const CallTime& time, CallClock::time_point now);

// The texts the caller sees.
std::string CallTimeWarning(const CallTime& time, CallClock::time_point now);
inline constexpr std::string_view kCallTimeUsedUp = "Your time is up: the call ends now.";

}  // namespace term
