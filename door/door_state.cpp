#include "door/door_state.h"

namespace door {

int AreaSelected(const DoorUser& user, int k) {
  const int offset = DoorUser::kBitmapOffset + (k - 1) / 8;
  if (k < 1 || offset >= DoorUser::kRecordSize) return 0;
  return (user.record[offset] >> ((k - 1) % 8)) & 1;
}

term::StatusValues DoorState::status_values() const {
  return term::StatusValues{caller.caller_name,  caller.location,       caller.baud_rate,
                            caller.security_level, caller.time_limit,   caller.node_number,
                            caller.voice_phone,  caller.data_phone,     caller.last_call_date,
                            caller.last_call_time, caller.times_called, caller.terminal};
}

}  // namespace door
