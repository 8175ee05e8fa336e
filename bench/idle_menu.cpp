// Processor time of the door while it waits at the main menu for 10 s, with
// the console off and with the console on a terminal.

#include <cstdio>

#include "bench/bench_door.h"

namespace {

constexpr int kIdleSeconds = 10;

int Measure(bool with_console) {
  bench::BenchDoor door(with_console);
  if (!door.wait_for(bench::kMenuDrawn, 15000)) {
    std::fprintf(stderr, "the main menu did not appear\n");
    return 1;
  }
  const double before = door.cpu_seconds();
  // Nothing will come: this only reads (and drains the console) for 10 s.
  door.wait_for("never sent", kIdleSeconds * 1000);
  const double used = door.cpu_seconds() - before;
  std::printf("idle at the main menu, console %-4s: %8.3f ms CPU in %d s = %.4f%% of one core\n",
              with_console ? "pty" : "none", used * 1000.0, kIdleSeconds,
              used * 100.0 / kIdleSeconds);
  return 0;
}

}  // namespace

int main() {
  int failures = Measure(false);
  failures += Measure(true);
  return failures == 0 ? 0 : 1;
}
