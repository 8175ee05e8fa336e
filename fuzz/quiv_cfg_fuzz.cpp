// QUIV.CFG from the door's current directory, read and checked as at start-up.
#include "door/config.h"
#include "fuzz/fuzz_door.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quiv_fuzz::FuzzDoor door;
  door.put("QUIV/QUIV.CFG", quiv_fuzz::Bytes(data, size));
  quiv_fuzz::ExpectHandled([&] { door::ReadConfig(door.fresh_state()); });
  return 0;
}
