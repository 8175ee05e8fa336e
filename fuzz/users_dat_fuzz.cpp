// USERS.DAT: the caller's record found (or appended) under the file's lock,
// then written back.
#include "door/user_file.h"
#include "fuzz/fuzz_door.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quiv_fuzz::FuzzDoor door;
  door.put("QUIV/USERS.DAT", quiv_fuzz::Bytes(data, size));
  door::DoorState& state = door.fresh_state();
  quiv_fuzz::ExpectHandled([&] {
    door::FindOrCreateUserRecord(state);
    door::SaveUserRecord(state);
  });
  return 0;
}
