// The node's DORINFO1.DEF: BBS name, COM port, and the caller of a remote
// call without EXITINFO.BBS.
#include "door/drop_files.h"
#include "fuzz/fuzz_door.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quiv_fuzz::FuzzDoor door;
  door.put("RA/NODE1/DORINFO1.DEF", quiv_fuzz::Bytes(data, size));
  quiv_fuzz::ExpectHandled([&] {
    door::DoorState& state = door.fresh_state();
    const door::DorinfoCaller caller = door::ReadDorinfo(state);
    door::ReadExitInfo(state, &caller);
  });
  return 0;
}
