// reader_open: the caller's reader on the packet of the large sample BBS
// (1500 areas x 200 files, every file: 300,000 entries). The packet is the
// door's own: the door is called, asked for 999 days, and its packet is taken
// from the call's work directory under the door directory at the download
// prompt.
//
// Measured, best of R runs, each a fresh `quivread PACKET` on a pty (80 x 25):
//   open   from the start until the first screen's key bar has arrived;
//   search from "/" + a text + Enter until the hits' title has arrived, for
//          a text found nowhere (every name and description line is read)
//          and one found in many files;
//   sort   the many hits by name (o) until the message has arrived;
//   files  `quivread files PACKET` (and with --json) into a pipe: the first
//          byte, the end, the peak RSS;
// and the peak RSS of the reader over the whole run (wait4).
//
//   reader_open [--areas N] [--files M] [--runs R] [--keep DIR]
//
// With --keep, the packet stays in DIR/packet/ and a later run uses it again.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_door.h"
#include "tools/sample_bbs/large_bbs.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The reader on a pty of its own.
class ReaderRun {
 public:
  explicit ReaderRun(const fs::path& packet, const fs::path& state) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    start_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty");
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      setenv("XDG_STATE_HOME", state.c_str(), 1);
      execl(QUIV_READER_BINARY, QUIV_READER_BINARY, packet.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~ReaderRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  Clock::time_point started() const { return start_; }

  void send(std::string_view keys) { (void)!write(master_, keys.data(), keys.size()); }

  // Reads until `marker` has come after what was read before; false on timeout.
  bool wait_for(std::string_view marker, int timeout_ms = 30000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (seen_.find(marker) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[8192];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
    seen_.clear();
    return true;
  }

  // q, and the reader's peak RSS in KB.
  long quit() {
    send("q");
    rusage usage{};
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
      wait_for("\x01", 5);  // keeps the pty drained
      if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        pid_ = -1;
        return usage.ru_maxrss;
      }
    }
    return -1;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  Clock::time_point start_;
  std::string seen_;
};

// The command line on the packet, its output read from a pipe: until the
// first byte, until the end, and the program's peak RSS in KB.
struct CliFigures {
  double first_ms = 0, total_ms = 0;
  long peak_kb = 0;
};

CliFigures run_cli(const std::vector<std::string>& args, const fs::path& state) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(QUIV_READER_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  CliFigures figures;
  char buffer[65536];
  bool first = true;
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    if (first) figures.first_ms = ms_since(start);
    first = false;
  }
  close(pipe_fds[0]);
  rusage usage{};
  int status = 0;
  wait4(pid, &status, 0, &usage);
  figures.total_ms = ms_since(start);
  figures.peak_kb = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("quivread " + args[0] + " failed");
  return figures;
}

void take_packet(int areas, int files, const fs::path& keep) {
  sample_bbs::SampleOptions options;
  options.method = "FDB";
  options.areas = sample_bbs::LargeAreaSpecs(areas, files);
  std::fprintf(stderr, "writing the large BBS (%d areas x %d files) ...\n", areas, files);
  bench::BenchDoor door(false, options);
  if (!door.wait_for("]pload a tag-file", 60000)) throw std::runtime_error("no main menu");
  door.send("D");
  if (!door.wait_for("Days to scan back:", 10000)) throw std::runtime_error("no packet request");
  // One key at a time: the door drops keys that come in a burst.
  for (const char key : std::string_view("\b\b\b999\r")) {
    door.send(std::string_view(&key, 1));
    usleep(50000);
  }
  std::fprintf(stderr, "the door packs ...\n");
  if (!door.wait_for("] to cancel.", 600000)) {
    throw std::runtime_error("no download prompt; the door showed: " + door.pending());
  }
  const fs::path quiv_dir = door.bbs().host("C:\\QUIV");
  // The call's own work directory holds it, one level down.
  for (const auto& entry : fs::recursive_directory_iterator(quiv_dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    // QUIV + prefix + "." + the day code ("MO1" ...).
    if (name.rfind("QUIV", 0) == 0 && name.size() > 4 && name.back() == '1') {
      fs::create_directories(keep);
      const fs::path packet = keep / name;
      fs::copy_file(entry.path(), packet, fs::copy_options::overwrite_existing);
      return;
    }
  }
  throw std::runtime_error("no packet in " + quiv_dir.string());
}

}  // namespace

int main(int argc, char** argv) {
  int areas = 1500, files = 200, runs = 5;
  fs::path keep;
  bool remove_after = false;  // set in the measuring run of a temporary packet
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--remove-after") remove_after = true;
    if (i + 1 >= argc) continue;
    if (flag == "--areas") areas = std::atoi(argv[++i]);
    else if (flag == "--files") files = std::atoi(argv[++i]);
    else if (flag == "--runs") runs = std::atoi(argv[++i]);
    else if (flag == "--keep") keep = argv[++i];
  }
  const bool temporary = keep.empty();
  if (temporary) keep = fs::temp_directory_path() / ("quivread-bench-" + std::to_string(getpid()));
  const fs::path packet_dir = keep / "packet";
  try {
    if (!fs::exists(packet_dir) || fs::is_empty(packet_dir)) {
      take_packet(areas, files, packet_dir);
      // Measured from a small process: a child's peak RSS counts what it
      // held before its exec, and writing the large BBS takes hundreds of MB.
      const std::string runs_text = std::to_string(runs);
      std::vector<const char*> again = {argv[0], "--keep", keep.c_str(), "--runs", runs_text.c_str()};
      if (temporary) again.push_back("--remove-after");
      again.push_back(nullptr);
      execv("/proc/self/exe", const_cast<char* const*>(again.data()));
      throw std::runtime_error("cannot run the measurement");
    }
    const fs::path the_packet = fs::directory_iterator(packet_dir)->path();
    std::printf("packet %s, %ju bytes\n", the_packet.c_str(), static_cast<std::uintmax_t>(fs::file_size(the_packet)));
    double best_open = 1e9, best_none = 1e9, best_many = 1e9, best_sort = 1e9;
    long peak = 0;
    for (int run = 0; run < runs; ++run) {
      ReaderRun reader(the_packet, keep / "state");
      if (!reader.wait_for("?:help")) throw std::runtime_error("no first screen");
      best_open = std::min(best_open, ms_since(reader.started()));
      auto search = [&reader](const std::string& text) {
        const auto start = Clock::now();
        reader.send("/" + text + "\r");
        // ncurses sends only what changed: the message line is all new.
        if (!reader.wait_for("files hold")) throw std::runtime_error("no hits for " + text);
        const double ms = ms_since(start);
        reader.send("\x1b");
        reader.wait_for("Areas", 1000);
        return ms;
      };
      best_none = std::min(best_none, search("nowhere at all"));
      best_many = std::min(best_many, search("continuation"));
      // The many hits sorted by name.
      reader.send("/continuation\r");
      if (!reader.wait_for("files hold")) throw std::runtime_error("no hits to sort");
      const auto sort_start = Clock::now();
      reader.send("o");
      if (!reader.wait_for("Sorted by name.")) throw std::runtime_error("no sort");
      best_sort = std::min(best_sort, ms_since(sort_start));
      reader.send("\x1b");
      reader.wait_for("Areas", 1000);
      peak = std::max(peak, reader.quit());
    }
    std::printf("open + first screen   %8.1f ms\n", best_open);
    std::printf("search, no hit        %8.1f ms\n", best_none);
    std::printf("search, many hits     %8.1f ms\n", best_many);
    std::printf("sort many hits, name  %8.1f ms\n", best_sort);
    std::printf("peak RSS              %8.1f MB\n", peak / 1024.0);
    for (const bool json : {false, true}) {
      std::vector<std::string> args = {"files", the_packet.string()};
      if (json) args.push_back("--json");
      CliFigures best{1e9, 1e9, 0};
      for (int run = 0; run < runs; ++run) {
        const CliFigures figures = run_cli(args, keep / "state");
        best.first_ms = std::min(best.first_ms, figures.first_ms);
        best.total_ms = std::min(best.total_ms, figures.total_ms);
        best.peak_kb = std::max(best.peak_kb, figures.peak_kb);
      }
      std::printf("files%-7s first byte %8.1f ms, all %8.1f ms, peak RSS %6.1f MB\n", json ? " --json" : "",
                  best.first_ms, best.total_ms, best.peak_kb / 1024.0);
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "reader_open: %s\n", failure.what());
    if (temporary || remove_after) fs::remove_all(keep);
    return 1;
  }
  if (remove_after) fs::remove_all(keep);
  return 0;
}
