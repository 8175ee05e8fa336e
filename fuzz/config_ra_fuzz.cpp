// CONFIG.RA: the log file name and the file database's directory.
#include "door/ra_data.h"
#include "fuzz/fuzz_door.h"
#include "packet/fdb_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quiv_fuzz::FuzzDoor door;
  door.put("RA/CONFIG.RA", quiv_fuzz::Bytes(data, size));
  quiv_fuzz::ExpectHandled([&] { door::ReadLogFileName(door.fresh_state()); });
  packet::FileDatabaseDirectory(quiv_fuzz::Bytes(data, size), "C:\\RA\\");
  return 0;
}
