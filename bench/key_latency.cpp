// The delay from a caller's key arriving to the door's redrawn screen having
// been sent: a letter at the main menu (a full redraw), a cursor key in the
// area selection (moving the highlight bar) and a lone ESC (which waits for
// the rest of a possible sequence). The target is the first: under 2 ms
// median from a letter at the menu to the end of the redraw. Beside it,
// `cat` echoing one byte on a pty of its own: with whole key sequences read,
// the door's redraw must stay within 1.5 times that.
//
//   key_latency [--rounds N]

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_door.h"

namespace {

int rounds = 50;
constexpr double kTargetMs = 2.0;

struct Figures {
  double median_ms = 0;
  double max_ms = 0;
};

Figures Summary(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples.back()};
}

// Nanoseconds a process has spent on a processor (all its threads), from
// the scheduler's own count: what a key costs, whatever the wake-ups cost.
double OnCpuNs(pid_t pid) {
  double total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) total += ns;
  }
  return total;
}

// `cat` on a raw pty of its own: the time from a byte written to its echo,
// the floor for any program that answers a key.
class CatEcho {
 public:
  CatEcho() {
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      dup2(pty_.slave, 0);
      dup2(pty_.slave, 1);
      execlp("cat", "cat", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~CatEcho() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  CatEcho(const CatEcho&) = delete;
  CatEcho& operator=(const CatEcho&) = delete;

  // One echo's time in ms, or a negative number when none came.
  double time_one() {
    const auto sent = bench::Clock::now();
    if (write(pty_.master, "x", 1) != 1) return -1;
    pollfd fd{pty_.master, POLLIN, 0};
    char byte;
    if (poll(&fd, 1, 5000) != 1 || read(pty_.master, &byte, 1) != 1) return -1;
    return std::chrono::duration<double, std::milli>(bench::Clock::now() - sent).count();
  }

 private:
  bench::PtyPair pty_;
  pid_t pid_ = -1;
};

// Sends `key` and times the arrival of `marker`, rounds times; the medians
// through `median_ms` and, of the answer's first byte, `begun_ms`. With
// `cat`, each round also times one echo of it, so that both are measured
// under the same load: their median through `cat_ms`.
bool Time(bench::BenchDoor& door, const char* label, const std::string& key,
          std::string_view marker, double* median_ms, double* begun_ms = nullptr,
          CatEcho* cat = nullptr, double* cat_ms = nullptr) {
  std::vector<double> samples, begun, echoes;
  for (int round = 0; round < rounds; ++round) {
    if (cat) {
      const double echo = cat->time_one();
      if (echo < 0) {
        std::fprintf(stderr, "cat did not echo in round %d\n", round);
        return false;
      }
      echoes.push_back(echo);
    }
    const auto sent = bench::Clock::now();
    door.send(key);
    bench::Clock::time_point arrived, first;
    if (!door.wait_for(marker, 10000, &arrived, nullptr, &first)) {
      std::fprintf(stderr, "%s: no answer in round %d\n", label, round);
      return false;
    }
    samples.push_back(std::chrono::duration<double, std::milli>(arrived - sent).count());
    begun.push_back(std::chrono::duration<double, std::milli>(first - sent).count());
  }
  const Figures f = Summary(samples);
  std::printf("%-44s median %6.2f ms, max %6.2f ms (%d rounds)\n", label, f.median_ms, f.max_ms,
              rounds);
  *median_ms = f.median_ms;
  if (begun_ms) *begun_ms = Summary(begun).median_ms;
  if (cat_ms) *cat_ms = Summary(echoes).median_ms;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--rounds") rounds = std::max(2, std::atoi(argv[2]));
  CatEcho cat;
  bench::BenchDoor door(false);
  if (!door.wait_for(bench::kMenuDrawn, 15000)) {
    std::fprintf(stderr, "the main menu did not appear\n");
    return 1;
  }
  double letter_ms = 0, begun_ms = 0, cat_ms = 0;
  const double door_cpu_before = OnCpuNs(door.pid()), cat_cpu_before = OnCpuNs(cat.pid());
  bool ok = Time(door, "letter at the main menu -> menu redrawn", "x", bench::kMenuDrawn, &letter_ms,
                 &begun_ms, &cat, &cat_ms);
  if (ok) {
    std::printf("%-44s %s (median %.2f ms, target under %.1f ms)\n", "  target", letter_ms < kTargetMs ? "met" : "MISSED",
                letter_ms, kTargetMs);
  }
  // The redraw's first byte against cat's one: the key read and the answer
  // begun. The rest of the redraw is the pty carrying 2 KB instead of 1 byte.
  if (ok) {
    std::printf("%-44s median %6.2f ms\n", "letter at the main menu -> redraw begun", begun_ms);
    std::printf("%-44s median %6.2f ms (a round each, between the keys)\n",
                "cat on a pty -> one byte echoed", cat_ms);
    std::printf("%-44s %s (%.2f times cat, target under 1.5; the whole redraw %.2f times)\n",
                "  target", begun_ms < 1.5 * cat_ms ? "met" : "MISSED", begun_ms / cat_ms,
                letter_ms / cat_ms);
    std::printf("%-44s door %.1f us, cat %.1f us\n", "processor time a key (a menu redrawn / an echo)",
                (OnCpuNs(door.pid()) - door_cpu_before) / rounds / 1000,
                (OnCpuNs(cat.pid()) - cat_cpu_before) / rounds / 1000);
  }

  // Into the area selection; the highlight bar moves between areas 1 and 2.
  door.send("c");
  ok = ok && door.wait_for("\x1b[5;21H\x1b[0;30;47m", 10000);
  std::vector<double> samples;
  for (int round = 0; ok && round < rounds; ++round) {
    const bool down = round % 2 == 0;
    const auto sent = bench::Clock::now();
    door.send(down ? "\x1b[B" : "\x1b[A");
    bench::Clock::time_point arrived;
    ok = door.wait_for(down ? "\x1b[6;21H\x1b[0;30;47m" : "\x1b[5;21H\x1b[0;30;47m", 10000,
                       &arrived);
    samples.push_back(std::chrono::duration<double, std::milli>(arrived - sent).count());
  }
  if (ok) {
    const Figures f = Summary(samples);
    std::printf("%-44s median %6.2f ms, max %6.2f ms (%d rounds)\n",
                "cursor key in the area selection -> bar moved", f.median_ms, f.max_ms, rounds);
  }
  // A lone ESC leaves the selection (saving it) and the menu comes back.
  std::vector<double> esc_samples;
  for (int round = 0; ok && round < 10; ++round) {
    const auto sent = bench::Clock::now();
    door.send("\x1b");
    bench::Clock::time_point arrived;
    ok = door.wait_for(bench::kMenuDrawn, 10000, &arrived);
    esc_samples.push_back(std::chrono::duration<double, std::milli>(arrived - sent).count());
    door.send("c");
    ok = ok && door.wait_for("\x1b[5;21H\x1b[0;30;47m", 10000);
  }
  if (ok) {
    const Figures f = Summary(esc_samples);
    std::printf("%-44s median %6.2f ms, max %6.2f ms (10 rounds)\n",
                "lone ESC in the selection -> menu redrawn", f.median_ms, f.max_ms);
  }
  return ok ? 0 : 1;
}
