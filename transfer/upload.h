#pragma once
// Receiving the caller's tag file with the ZMODEM receiver named by UL_COM.

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_state.h"

namespace transfer {

struct UploadResult {
  enum class Outcome { kAccepted, kMainMenu, kCarrierLost } outcome;
  std::string tag_file_name;  // with kAccepted, in the call's work directory
};

// More tags than any caller takes home at once; a bigger file is refused
// like a malformed one, so that no caller can make the lists grow without end.
inline constexpr std::uint64_t kMaxTagRecords = 1000;

// A received tag file is usable when its length is a non-zero multiple of 15,
// of at most kMaxTagRecords records.
bool TagFileLengthAccepted(std::uint64_t length);

// Shown, with the limit, when the receiver wrote all that UL_LIMIT_KB allows
// and was stopped; the log says so too.
inline constexpr std::string_view kOverLimitMessage = "The upload was stopped at its limit of ";

// Prompts for "QUIV" + prefix + ".NEW", runs UL_COM and judges the file (its
// length, and one record at least that names a DOS file). An
// accepted file goes on to WriteTagList; a rejected one is deleted, with a
// message. kCarrierLost: the door takes the normal exit.
UploadResult UploadTagFile(door::DoorState& state);

}  // namespace transfer
