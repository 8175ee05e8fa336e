// The caller's tag file, turned into the node's tag list: TAGLIST.RA for an
// input of odd length, BBSTAGFL.1 for one of even length.
#include "fuzz/fuzz_door.h"
#include "transfer/tag_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quiv_fuzz::FuzzDoor door;
  door.remove("RA/NODE1/TAGLIST.RA");  // appended to: kept short
  door.put("QUIV/QUIVStar.NEW", quiv_fuzz::Bytes(data, size));
  door::DoorState& state = door.fresh_state();
  state.config.method = size % 2 != 0 ? "FDB" : "FBBS";
  while (door.console().read_key()) {
  }
  door.console().push_text("x");  // the sysop cuts the success message's pause short
  quiv_fuzz::ExpectHandled([&] { transfer::WriteTagList(state, "QUIVStar.NEW"); });
  return 0;
}
