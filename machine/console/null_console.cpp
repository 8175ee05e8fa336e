#include <unistd.h>

#include <cerrno>
#include <string>

#include "machine/console/console.h"

namespace machine {
namespace {

// No screen and no keyboard: the door runs unattended (or its output is
// elsewhere). Only the lines a sysop must see go to standard error.
class NullConsole : public Console {
 public:
  void show(const ScreenBuffer&) override {}
  std::optional<PcKey> read_key() override { return std::nullopt; }
  int input_fd() const override { return -1; }
  bool has_keyboard() const override { return false; }
  void beep() override {}
  void suspend() override {}
  void resume(const ScreenBuffer&) override {}
  void report_line(std::string_view line) override { write_error_line(line); }
  void close() override {}
};

}  // namespace

void write_error_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::unique_ptr<Console> make_null_console() { return std::make_unique<NullConsole>(); }

}  // namespace machine
