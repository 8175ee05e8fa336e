// packet_scan: how long building the packet files takes on a large BBS, for
// both methods, against a baseline that only reads the same data (every
// FILES.BBS and one stat per listed file; every HDR and TXT file), at two
// sizes, with the peak memory of each run.
//
//   packet_scan [--areas N] [--files M] [--days D] [--runs R] [--dir DIR]
//
// D is the days back of the scans (default 999: every file is written).
// Each measurement runs in a child process of its own (this program run
// again), so its peak RSS is its own and not the set-up's. The BBS is written
// once per size under DIR (default: a temporary directory, removed after).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "machine/console.h"
#include "machine/machine.h"
#include "packet/scans.h"
#include "tools/sample_bbs/large_bbs.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string read_whole(const fs::path& file) {
  std::string bytes;
  const int fd = open(file.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  struct stat st {};
  if (fstat(fd, &st) == 0) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
  }
  close(fd);
  return bytes;
}

fs::path area_host_dir(const fs::path& root, int area) {
  std::string path = sample_bbs::LargeAreaPath(area);  // C:\FILES\Annnn
  return root / "c" / "FILES" / path.substr(path.rfind('\\') + 1);
}

// Reads what the FILES.BBS scan reads: each list, one stat per file line.
std::size_t baseline_fbbs(const fs::path& root, int areas) {
  std::size_t files = 0;
  struct stat st {};
  for (int a = 1; a <= areas; ++a) {
    const fs::path dir = area_host_dir(root, a);
    const std::string list = read_whole(dir / "FILES.BBS");
    std::size_t at = 0;
    while (at < list.size()) {
      std::size_t end = list.find('\n', at);
      if (end == std::string::npos) end = list.size();
      if (list[at] != ' ' && list[at] != '+' && list[at] != '\r') {
        std::string name = list.substr(at, std::min<std::size_t>(12, end - at));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
        if (stat((dir / name).c_str(), &st) == 0) ++files;
      }
      at = end + 1;
    }
  }
  return files;
}

// Reads what the database scan reads: every HDR and TXT file.
std::size_t baseline_fdb(const fs::path& root, int areas) {
  std::size_t bytes = 0;
  const fs::path db = root / "c" / "RA" / "FDB";
  bytes += read_whole(root / "c" / "RA" / "FILES.RDX").size();
  for (int i = 1; i <= areas + 2; ++i) {
    bytes += read_whole(db / "HDR" / ("FDB" + std::to_string(i) + ".HDR")).size();
    bytes += read_whole(db / "TXT" / ("FDB" + std::to_string(i) + ".TXT")).size();
  }
  return bytes;
}

void door_scan(const fs::path& root, int areas, const std::string& method, int days_back) {
  machine::DriveTable drives;
  drives.map('C', root / "c");
  machine::Machine machine(drives, machine::make_null_console());
  door::DoorState state(machine);
  state.config.ra_dir = "C:\\RA\\";
  state.config.quiv_dir = "C:\\QUIV\\";
  state.user.record.fill(0xFF);
  for (int a = 1; a <= areas; ++a) {
    door::Area area;
    area.path = sample_bbs::LargeAreaPath(a) + "\\";
    area.path.resize(40, ' ');
    area.name = sample_bbs::LargeAreaName(a);
    area.name.resize(40, ' ');
    area.number = static_cast<std::int16_t>(a);
    state.areas.push_back(area);
  }
  const packet::ScanArguments arguments{"C:\\RA\\", "C:\\QUIV\\", "John Caller", "Large-BBS",
                                        days_back};
  if (method == "FBBS") {
    packet::ScanFbbs(state, arguments);
  } else {
    packet::ScanFdb(state, arguments);
  }
}

// The child: one measurement, printed as "seconds peak_kb".
int child(const std::string& what, const fs::path& root, int areas, int days_back) {
  const auto start = Clock::now();
  if (what == "baseline-FBBS") {
    baseline_fbbs(root, areas);
  } else if (what == "baseline-FDB") {
    baseline_fdb(root, areas);
  } else {
    door_scan(root, areas, what, days_back);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%.6f %ld\n", seconds, peak_rss_kb());
  return 0;
}

struct Measure {
  double seconds = 1e30;
  long peak_kb = 0;
};

Measure run_child(const std::string& what, const fs::path& root, int areas, int days_back,
                  int runs) {
  Measure best;
  for (int r = 0; r < runs; ++r) {
    const std::string command = "'" + fs::read_symlink("/proc/self/exe").string() + "' --child " +
                                what + " '" + root.string() + "' " + std::to_string(areas) + " " +
                                std::to_string(days_back);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("popen failed");
    double seconds = 0;
    long peak = 0;
    const int got = std::fscanf(pipe, "%lf %ld", &seconds, &peak);
    if (pclose(pipe) != 0 || got != 2) throw std::runtime_error("child failed: " + what);
    best.seconds = std::min(best.seconds, seconds);
    best.peak_kb = std::max(best.peak_kb, peak);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--child") {
    return child(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  }
  int areas = 1500;
  int files = 200;
  int runs = 3;
  int days_back = 999;
  fs::path dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--areas")
      areas = std::atoi(argv[i + 1]);
    else if (flag == "--files")
      files = std::atoi(argv[i + 1]);
    else if (flag == "--runs")
      runs = std::atoi(argv[i + 1]);
    else if (flag == "--days")
      days_back = std::atoi(argv[i + 1]);
    else if (flag == "--dir")
      dir = argv[i + 1];
    else {
      std::cerr << "usage: packet_scan [--areas N] [--files M] [--days D] [--runs R] [--dir DIR]\n";
      return 2;
    }
  }
  bool temporary = false;
  if (dir.empty()) {
    std::string pattern = "/tmp/quiv-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return 1;
    dir = pattern;
    temporary = true;
  }

  std::printf("%-6s %12s %10s %10s %8s %12s %12s %10s\n", "method", "areas x files", "baseline",
              "door", "ratio", "us per file", "baseline KB", "door KB");
  for (const int size : {std::max(1, areas / 4), areas}) {
    const fs::path root = dir / ("bbs-" + std::to_string(size) + "x" + std::to_string(files));
    if (!fs::exists(root / "c" / "RA" / "FILES.RDX")) {
      const auto start = Clock::now();
      sample_bbs::SampleOptions options;
      options.areas = sample_bbs::LargeAreaSpecs(size, files);
      sample_bbs::WriteSampleBbs(root, options);
      std::fprintf(stderr, "wrote %s in %.1f s\n", root.c_str(),
                   std::chrono::duration<double>(Clock::now() - start).count());
    }
    for (const std::string method : {"FBBS", "FDB"}) {
      run_child("baseline-" + method, root, size, days_back, 1);  // warms the page cache
      const Measure base = run_child("baseline-" + method, root, size, days_back, runs);
      const Measure door = run_child(method, root, size, days_back, runs);
      const double per_file_us = door.seconds * 1e6 / (static_cast<double>(size) * files);
      std::printf("%-6s %6d x %-5d %9.3fs %9.3fs %7.2fx %12.2f %12ld %10ld\n", method.c_str(), size,
                  files, base.seconds, door.seconds, door.seconds / base.seconds, per_file_us,
                  base.peak_kb, door.peak_kb);
      std::fflush(stdout);
    }
  }
  if (temporary) fs::remove_all(dir);
  return 0;
}
