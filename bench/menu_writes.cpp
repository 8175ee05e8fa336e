// How many write() calls, and how many bytes, a full screen takes on the
// caller's line: the main menu, the help screen and a page of the area
// selection, drawn over an in-memory line that counts its writes.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "door/door_state.h"
#include "machine/console/console.h"
#include "machine/line/line.h"
#include "machine/machine.h"
#include "screens/area_selection.h"
#include "screens/help_screen.h"
#include "screens/main_menu.h"

namespace {

// The caller hangs up as soon as the door looks for a key, that is once the
// screen has been drawn, so the screen returns at once.
class HangUpConsole : public machine::Console {
 public:
  machine::MemoryLine* line = nullptr;

  std::optional<machine::PcKey> read_key() override {
    line->drop_carrier();
    return std::nullopt;
  }
  void show(const machine::ScreenBuffer&) override {}
  int input_fd() const override { return -1; }
  void beep() override {}
  void suspend() override {}
  void resume(const machine::ScreenBuffer&) override {}
  void report_line(std::string_view) override {}
  void close() override {}
};

template <typename Screen>
void Measure(const char* label, int areas, Screen screen) {
  auto console_owner = std::make_unique<HangUpConsole>();
  HangUpConsole* console = console_owner.get();
  machine::Machine machine(machine::DriveTable{}, std::move(console_owner));
  auto line_owner = std::make_unique<machine::MemoryLine>();
  machine::MemoryLine* line = line_owner.get();
  machine.ports().attach(1, std::move(line_owner));
  console->line = line;

  door::DoorState state(machine);
  state.terminal.port_base = 0x3F8;
  state.caller.caller_name = "John Caller";
  for (int n = 1; n <= areas; ++n) {
    door::Area area;
    area.name = "Area " + std::to_string(n);
    area.name.resize(40, ' ');
    state.areas.push_back(area);
  }
  state.user.record.fill(0xFF);
  screen(state);
  machine.flush();
  std::printf("%-36s %3d write() calls, %5zu bytes on the caller's line\n", label,
              line->writes, line->output.size());
}

}  // namespace

int main() {
  Measure("main menu", 0, [](door::DoorState& s) { screens::MainMenu(s); });
  Measure("help screen", 0, [](door::DoorState& s) { screens::ShowHelpScreen(s); });
  Measure("area selection, first page of 40", 40,
          [](door::DoorState& s) { screens::SelectAreas(s); });
  return 0;
}
