// The line codec on what a telnet client sends: negotiation, subnegotiation,
// compression begun, CR rules, UTF-8, in screen and transfer mode, split
// where the input says. What the door gets never outgrows what came in.
#include <cstdlib>
#include <string>
#include <string_view>

#include "machine/line/codec.h"
#include "machine/line/setting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte: bit 0 UTF-8, bit 1 transfer mode, bit 2 a greeting sent,
  // the rest how long each piece of the wire is.
  const unsigned choice = data[0];
  std::string_view wire(reinterpret_cast<const char*>(data) + 1, size - 1);
  machine::LineCodec codec(machine::parse_line_setting(choice & 1 ? "stdio,telnet,utf8" : "stdio,telnet"));
  if (choice & 4) codec.greeting();
  codec.set_transfer_mode((choice & 2) != 0);
  const std::size_t piece = (choice >> 3) + 1;
  std::string door;
  std::size_t taken = 0;
  while (!wire.empty()) {
    const std::string_view part = wire.substr(0, piece);
    wire.remove_prefix(part.size());
    taken += part.size();
    codec.decode(part, door);
    if (door.size() > taken) std::abort();  // more out than in: something inflated
    codec.take_replies();
    codec.encode(part);
  }
  return 0;
}
