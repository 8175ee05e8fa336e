// The node's EXITINFO.BBS: the caller's record (an empty one is removed).
#include "door/drop_files.h"
#include "fuzz/fuzz_door.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quiv_fuzz::FuzzDoor door;
  door.put("RA/NODE1/EXITINFO.BBS", quiv_fuzz::Bytes(data, size));
  quiv_fuzz::ExpectHandled([&] { door::ReadExitInfo(door.fresh_state()); });
  return 0;
}
