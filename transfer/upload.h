#pragma once

#include <string>

#include "door/door_state.h"

namespace transfer {

struct UploadResult {
  enum class Outcome { kAccepted, kMainMenu, kCarrierLost } outcome;
  std::string tag_file_name;  // with kAccepted, in the current directory
};

UploadResult UploadTagFile(door::DoorState& state);

}  // namespace transfer
