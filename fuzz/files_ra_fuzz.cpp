// FILES.RA: the area table of the areas this caller may list.
#include "door/ra_data.h"
#include "fuzz/fuzz_door.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quiv_fuzz::FuzzDoor door;
  door.put("RA/FILES.RA", quiv_fuzz::Bytes(data, size));
  quiv_fuzz::ExpectHandled([&] { door::LoadAreaTable(door.fresh_state()); });
  return 0;
}
