// The node's DOOR32.SYS: the caller, the line it names (no descriptor of the
// fuzzer's may become it: none was handed over as a socket).
#include "door/drop_files.h"
#include "fuzz/fuzz_door.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quiv_fuzz::FuzzDoor door;
  door.put("RA/NODE1/DOOR32.SYS", quiv_fuzz::Bytes(data, size));
  door::DoorState& state = door.fresh_state();
  state.config.bbs_name = "Star Base";
  quiv_fuzz::ExpectHandled([&] { door::ReadDoor32(state); });
  return 0;
}
