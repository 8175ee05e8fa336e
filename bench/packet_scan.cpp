// packet_scan: how long building the packet files takes on a large BBS, for
// both methods, against a baseline that only reads the same data (every
// FILES.BBS and one stat per listed file; CONFIG.RA, FILES.RDX and every HDR
// and TXT file the areas' database numbers name), at two sizes, with the
// peak memory of each run.
//
// For the database method a floor is measured as well: the same files read
// through the door's own DOS layer (machine::Dos, as the scan opens them) and
// the scan's FILES.DAT and DESC.DAT bytes written back in large pieces, with
// no work in between. It is what the scan cannot go below (its peak memory
// holds the bytes it writes, so that figure is not comparable).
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

std::uint16_t get_u16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The database numbers of areas 1..areas, as the scan finds them: the first
// FILES.RDX entry holding the area number (the large BBS's area numbers are
// 1..areas); 0 for none.
std::vector<int> database_numbers(const std::string& files_rdx, int areas) {
  std::vector<int> numbers(static_cast<std::size_t>(areas) + 1, 0);
  for (std::size_t at = 0; at + 1 < files_rdx.size(); at += 2) {
    const int area = get_u16(files_rdx, at);
    if (area >= 1 && area <= areas && numbers[area] == 0)
      numbers[area] = static_cast<int>(at / 2 + 1);
  }
  return numbers;
}

fs::path database_file(const fs::path& root, const char* kind, int number) {
  return root / "c" / "RA" / "FDB" / kind / ("FDB" + std::to_string(number) + "." + kind);
}

// Reads what the database scan reads: CONFIG.RA and FILES.RDX, then each
// area's HDR and TXT file.
std::size_t baseline_fdb(const fs::path& root, int areas) {
  std::size_t bytes = read_whole(root / "c" / "RA" / "CONFIG.RA").size();
  const std::string files_rdx = read_whole(root / "c" / "RA" / "FILES.RDX");
  bytes += files_rdx.size();
  for (const int number : database_numbers(files_rdx, areas)) {
    if (number == 0) continue;
    bytes += read_whole(database_file(root, "HDR", number)).size();
    bytes += read_whole(database_file(root, "TXT", number)).size();
  }
  return bytes;
}

// The database scan's input and output and nothing else: the same files
// read through machine::Dos, then the bytes of the scan's own FILES.DAT and
// DESC.DAT (left by the door run before) written afresh in 256 KiB pieces.
double floor_fdb(const fs::path& root, int areas) {
  const fs::path quiv = root / "c" / "QUIV";
  std::vector<std::vector<std::uint8_t>> outputs;
  for (const char* name : {"FILES.DAT", "DESC.DAT"}) {
    const std::string bytes = read_whole(quiv / name);
    outputs.emplace_back(bytes.begin(), bytes.end());
  }
  const auto start = Clock::now();
  machine::DriveTable drives;
  drives.map('C', root / "c");
  machine::Machine machine(drives, machine::make_null_console());
  machine::Dos& dos = machine.dos();
  const auto keep = dos.keep_listings();
  std::vector<std::uint8_t> buffer;
  auto read = [&](const std::string& path) {
    auto file = dos.open_binary(path, machine::CreateMode::kNever);
    if (!file) return std::span<const std::uint8_t>{};
    buffer.resize(std::max<std::size_t>(buffer.size(), file->length()));
    const std::size_t got = file->read_at(0, std::span(buffer.data(), file->length()));
    file->close();
    return std::span<const std::uint8_t>(buffer.data(), got);
  };
  read("C:\\RA\\CONFIG.RA");
  const auto rdx = read("C:\\RA\\FILES.RDX");
  for (const int number : database_numbers(std::string(rdx.begin(), rdx.end()), areas)) {
    if (number == 0) continue;
    read("C:\\RA\\FDB\\HDR\\FDB" + std::to_string(number) + ".HDR");
    read("C:\\RA\\FDB\\TXT\\FDB" + std::to_string(number) + ".TXT");
  }
  constexpr std::size_t kPiece = 256 * 1024;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string path = i == 0 ? "C:\\QUIV\\FILES.DAT" : "C:\\QUIV\\DESC.DAT";
    dos.delete_file(path);
    auto file = dos.open_binary(path, machine::CreateMode::kTruncate);
    for (std::size_t at = 0; at < outputs[i].size(); at += kPiece) {
      file->write_at(at,
                     std::span(outputs[i].data() + at, std::min(kPiece, outputs[i].size() - at)));
    }
    file->close();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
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
  double seconds = 0;
  if (what == "baseline-FBBS") {
    baseline_fbbs(root, areas);
  } else if (what == "baseline-FDB") {
    baseline_fdb(root, areas);
  } else if (what == "floor-FDB") {
    seconds = floor_fdb(root, areas);  // without loading the bytes it writes
  } else {
    door_scan(root, areas, what, days_back);
  }
  if (seconds == 0) seconds = std::chrono::duration<double>(Clock::now() - start).count();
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
    std::string command = "'";
    command += fs::read_symlink("/proc/self/exe").string();
    command += "' --child " + what + " '" + root.string() + "' ";
    command += std::to_string(areas) + " " + std::to_string(days_back);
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
      auto print = [&](const char* label, const Measure& measure) {
        const double per_file_us = measure.seconds * 1e6 / (static_cast<double>(size) * files);
        std::printf("%-6s %6d x %-5d %9.3fs %9.3fs %7.2fx %12.2f %12ld %10ld\n", label, size, files,
                    base.seconds, measure.seconds, measure.seconds / base.seconds, per_file_us,
                    base.peak_kb, measure.peak_kb);
        std::fflush(stdout);
      };
      print(method.c_str(), door);
      // After the door's run, whose FILES.DAT and DESC.DAT it writes again.
      if (method == "FDB") print("floor", run_child("floor-FDB", root, size, days_back, runs));
    }
  }
  if (temporary) fs::remove_all(dir);
  return 0;
}
