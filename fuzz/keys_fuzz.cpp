// The caller's key stream at the menu and in the number field, over a real
// socket whose far end has sent the input and hung up.
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "fuzz/fuzz_door.h"
#include "machine/line/line.h"
#include "term/input.h"
#include "term/terminal.h"

namespace {

constexpr std::int16_t kCom1 = 0x3F8;
constexpr std::size_t kLargestInput = 4096;  // fits the socket's buffer

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static machine::Machine machine(machine::DriveTable{}, std::make_unique<machine::MemoryConsole>());
  static const bool no_sigpipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)no_sigpipe;
  if (size > kLargestInput) return 0;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::abort();
  // A final Enter: a sequence cut short by the hang-up would only wait out
  // its time, which is no reading of keys.
  std::string sent(reinterpret_cast<const char*>(data), size);
  sent += '\r';
  if (write(ends[1], sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) std::abort();
  close(ends[1]);
  machine.ports().attach(1, machine::open_line("fd:" + std::to_string(ends[0])));
  term::Terminal terminal{machine, kCom1};
  quiv_fuzz::ExpectHandled([&] {
    // Every key takes at least one byte, so the carrier is lost within the input.
    for (std::size_t keys = 0; keys <= sent.size() + 1; ++keys) {
      const std::string key = term::WaitKey(terminal);
      if (key == term::kCarrierLostKey) return;
      if (key == "N" && term::InputNumber(terminal, 10, 20, 3, 14) == term::kCarrierLostKey) return;
      if (keys == sent.size() + 1) std::abort();  // a key out of nothing
    }
  });
  machine.ports().attach(1, std::make_unique<machine::MemoryLine>());
  close(ends[0]);
  return 0;
}
