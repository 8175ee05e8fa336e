// Processor time of the door while it waits at the main menu for 10 s, with
// the console off and with the console on a terminal: the door's whole life
// with a 10 s wait at the menu, less that of a call that quits at once.
//
//   idle_menu [--seconds S]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bench/bench_door.h"

namespace {

int idle_seconds = 10;

// Processor seconds of one call that waits `idle_ms` at the menu, then quits.
double Call(bool with_console, int idle_ms) {
  bench::BenchDoor door(with_console);
  if (!door.wait_for(bench::kMenuDrawn, 15000)) return -1;
  // Nothing will come: this only reads (and drains the console) meanwhile.
  if (idle_ms > 0) door.wait_for("never sent", idle_ms);
  return door.quit_and_cpu_seconds();
}

bool Measure(bool with_console) {
  const double quick = Call(with_console, 0);
  const double idle = Call(with_console, idle_seconds * 1000);
  if (quick < 0 || idle < 0) {
    std::fprintf(stderr, "the door did not show its menu or did not end\n");
    return false;
  }
  const double used = idle - quick;
  std::printf(
      "console %-4s: call quitting at once %7.2f ms CPU; with %d s idle at the menu %7.2f ms;"
      " idle cost %7.2f ms = %.4f%% of one core\n",
      with_console ? "pty" : "none", quick * 1000, idle_seconds, idle * 1000, used * 1000,
      used * 100.0 / idle_seconds);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--seconds") idle_seconds = std::max(1, std::atoi(argv[2]));
  const bool ok = Measure(false) && Measure(true);
  return ok ? 0 : 1;
}
