#pragma once
// The measurements the scan benchmarks share, each meant to run in a child
// process of its own (the benchmark run again with --child), so that its
// peak RSS is its own and not the set-up's:
//
// - baseline: reads what the scan reads and nothing more (every FILES.BBS
//   and one stat per listed file; CONFIG.RA, FILES.RDX and every HDR and TXT
//   file the areas' database numbers name);
// - floor: the baseline plus writing the packet's records, one fwrite per
//   record through one stdio stream per file, as a plain C program would;
//   the records are the door's own from its run before, loaded untimed, and
//   written under <out>/floor. It is what no scan can go below;
// - the door's scan, sequential or with its look-ahead pool.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "door/door_state.h"
#include "machine/console/console.h"
#include "machine/machine.h"
#include "packet/scans.h"
#include "tools/sample_bbs/large_bbs.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace scan_bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline long peak_rss_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

inline std::string read_whole(const fs::path& file) {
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

inline fs::path area_host_dir(const fs::path& root, int area) {
  std::string path = sample_bbs::LargeAreaPath(area);  // C:\FILES\Annnn
  return root / "c" / "FILES" / path.substr(path.rfind('\\') + 1);
}

// One area's FILES.BBS read, one stat per file line; the files found.
inline std::size_t read_fbbs_area(const fs::path& root, int area) {
  std::size_t files = 0;
  struct stat st {};
  const fs::path dir = area_host_dir(root, area);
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
  return files;
}

inline std::uint32_t get_le(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

// The database numbers of areas 1..areas, as the scan finds them: the first
// FILES.RDX entry holding the area number (the large BBS's area numbers are
// 1..areas); 0 for none.
inline std::vector<int> database_numbers(const std::string& files_rdx, int areas) {
  std::vector<int> numbers(static_cast<std::size_t>(areas) + 1, 0);
  for (std::size_t at = 0; at + 1 < files_rdx.size(); at += 2) {
    const int area = static_cast<int>(get_le(files_rdx, at, 2));
    if (area >= 1 && area <= areas && numbers[area] == 0)
      numbers[area] = static_cast<int>(at / 2 + 1);
  }
  return numbers;
}

inline fs::path database_file(const fs::path& root, const char* kind, int number) {
  return root / "c" / "RA" / "FDB" / kind / ("FDB" + std::to_string(number) + "." + kind);
}

// What a method reads, area by area: `after_area(a)` follows each area.
template <typename AfterArea>
std::size_t read_inputs(const fs::path& root, int areas, const std::string& method,
                        AfterArea&& after_area) {
  std::size_t count = 0;
  if (method == "FBBS") {
    for (int a = 1; a <= areas; ++a) {
      count += read_fbbs_area(root, a);
      after_area(a);
    }
    return count;
  }
  count += read_whole(root / "c" / "RA" / "CONFIG.RA").size();
  const std::string files_rdx = read_whole(root / "c" / "RA" / "FILES.RDX");
  const std::vector<int> numbers = database_numbers(files_rdx, areas);
  for (int a = 1; a <= areas; ++a) {
    if (numbers[a] != 0) {
      count += read_whole(database_file(root, "HDR", numbers[a])).size();
      count += read_whole(database_file(root, "TXT", numbers[a])).size();
    }
    after_area(a);
  }
  return count;
}

inline std::size_t baseline(const fs::path& root, int areas, const std::string& method) {
  return read_inputs(root, areas, method, [](int) {});
}

// The door's packet, from its run before, to be written again by the floor.
struct DoorOutput {
  std::string areas;
  std::string files;
  std::string desc;
};

// Where a BBS is read and the door's packet files are written: the BBS's
// own C:\QUIV\ unless `out` names a directory of its own (drive D:).
struct Paths {
  fs::path root;
  fs::path out;
  fs::path quiv() const { return out.empty() ? root / "c" / "QUIV" : out; }
};

inline DoorOutput load_door_output(const fs::path& quiv) {
  return {read_whole(quiv / "AREAS.DAT"), read_whole(quiv / "FILES.DAT"),
          read_whole(quiv / "DESC.DAT")};
}

// Seconds for the floor; `output` is loaded before, untimed.
inline double floor_scan(const Paths& paths, int areas, const std::string& method,
                         const DoorOutput& output) {
  constexpr std::size_t kAreaRecord = 255, kFileRecord = 29, kDescRecord = 80;
  const fs::path& root = paths.root;
  const fs::path out = paths.quiv() / "floor";
  fs::create_directories(out);
  const auto start = Clock::now();
  FILE* areas_dat = std::fopen((out / "AREAS.DAT").c_str(), "wb");
  FILE* files_dat = std::fopen((out / "FILES.DAT").c_str(), "wb");
  FILE* desc_dat = std::fopen((out / "DESC.DAT").c_str(), "wb");
  if (!areas_dat || !files_dat || !desc_dat) throw std::runtime_error("floor: cannot write");
  for (std::size_t at = 0; at + kAreaRecord <= output.areas.size(); at += kAreaRecord) {
    std::fwrite(output.areas.data() + at, 1, kAreaRecord, areas_dat);
  }
  std::size_t file_at = 0;
  std::size_t desc_at = 0;
  read_inputs(root, areas, method, [&](int area) {
    // The area's entry count in its AREAS.DAT record (after two header records).
    const std::size_t record = (static_cast<std::size_t>(area) + 1) * kAreaRecord;
    if (record + kAreaRecord > output.areas.size()) return;
    for (std::uint32_t e = get_le(output.areas, record + 250, 4); e > 0; --e) {
      if (file_at + kFileRecord > output.files.size()) return;
      std::fwrite(output.files.data() + file_at, 1, kFileRecord, files_dat);
      for (std::uint32_t l = get_le(output.files, file_at + 23, 4); l > 0; --l) {
        if (desc_at + kDescRecord > output.desc.size()) break;
        std::fwrite(output.desc.data() + desc_at, 1, kDescRecord, desc_dat);
        desc_at += kDescRecord;
      }
      file_at += kFileRecord;
    }
  });
  for (FILE* file : {areas_dat, files_dat, desc_dat}) std::fclose(file);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The door's scan of every area, all selected; `threads` as
// ScanArguments::lookup_threads.
inline bool door_scan(const Paths& paths, int areas, const std::string& method, int days_back,
                      int threads) {
  machine::DriveTable drives;
  drives.map('C', paths.root / "c");
  if (!paths.out.empty()) drives.map('D', paths.out);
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
  const std::string quiv_dir = paths.out.empty() ? "C:\\QUIV\\" : "D:\\";
  state.config.quiv_dir = quiv_dir;
  packet::ScanArguments arguments{"C:\\RA\\", quiv_dir, "John Caller", "Large-BBS", days_back};
  arguments.lookup_threads = threads;
  return method == "FBBS" ? packet::ScanFbbs(state, arguments) : packet::ScanFdb(state, arguments);
}

// Seconds from a hang-up signal, sent `after` into the door's scan, until the
// scan has stopped and its threads are gone; negative when it finished first.
inline double hang_up_to_stop(const Paths& paths, int areas, const std::string& method,
                              int days_back, int threads, std::chrono::milliseconds after) {
  signal(SIGHUP, SIG_IGN);  // a scan that ends first must not die of it after
  std::atomic<Clock::rep> sent{0};
  std::thread signaller([&] {
    std::this_thread::sleep_for(after);
    sent = Clock::now().time_since_epoch().count();
    kill(getpid(), SIGHUP);
  });
  const bool finished = door_scan(paths, areas, method, days_back, threads);
  const auto stopped = Clock::now();
  signaller.join();
  if (finished) return -1;
  return std::chrono::duration<double>(stopped - Clock::time_point(Clock::duration(sent.load())))
      .count();
}

// What a child measures: "baseline-M", "floor-M", "door-M-T" (T threads)
// or "hangup-M-T" for a method M.
inline int run_measure(const std::string& what, const Paths& paths, int areas, int days_back) {
  const fs::path& root = paths.root;
  const std::size_t dash = what.find('-');
  const std::string kind = what.substr(0, dash);
  std::string method = what.substr(dash + 1);
  int threads = 1;
  if (const std::size_t second = method.find('-'); second != std::string::npos) {
    threads = std::atoi(method.c_str() + second + 1);
    method.resize(second);
  }
  double seconds = 0;
  if (kind == "hangup") {
    seconds =
        hang_up_to_stop(paths, areas, method, days_back, threads, std::chrono::milliseconds(200));
  } else if (kind == "floor") {
    seconds = floor_scan(paths, areas, method, load_door_output(paths.quiv()));
  } else {
    const auto start = Clock::now();
    if (kind == "baseline") {
      baseline(root, areas, method);
    } else if (!door_scan(paths, areas, method, days_back, threads)) {
      return 1;
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  std::printf("%.6f %ld\n", seconds, peak_rss_kb());
  return 0;
}

struct Measure {
  double seconds = 1e30;
  long peak_kb = 0;
};

// The child's side of run_child: true when argv asked for a measurement.
inline bool child_main(int argc, char** argv, int& exit_code) {
  if (argc != 7 || std::string(argv[1]) != "--child") return false;
  exit_code = run_measure(argv[2], {argv[3], argv[4]}, std::atoi(argv[5]), std::atoi(argv[6]));
  return true;
}

// The best of `runs` children of this program
// (`--child WHAT ROOT OUT AREAS DAYS`); `pause` before each.
inline Measure run_child(const std::string& what, const Paths& paths, int areas, int days_back,
                         int runs, std::chrono::milliseconds pause = {}) {
  Measure best;
  for (int r = 0; r < runs; ++r) {
    std::this_thread::sleep_for(pause);
    std::string command = "'";
    command += fs::read_symlink("/proc/self/exe").string();
    command += "' --child " + what + " '" + paths.root.string() + "' '" + paths.out.string() + "' ";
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

// The directory a benchmark works in: the one given, else a temporary one
// that goes when the benchmark ends.
class WorkDirectory {
 public:
  explicit WorkDirectory(fs::path given) : path_(std::move(given)) {
    if (!path_.empty()) return;
    std::string pattern = (fs::temp_directory_path() / "quiv-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    temporary_ = true;
  }
  ~WorkDirectory() {
    std::error_code ignored;
    if (temporary_) fs::remove_all(path_, ignored);
  }
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool temporary_ = false;
};

// The large BBS of `areas` x `files` under `dir`, written unless it is there.
// With a line length, its file lines are that long (LargeAreaSpecs).
inline fs::path large_bbs(const fs::path& dir, int areas, int files, int line_length = 0) {
  std::string name = "bbs-" + std::to_string(areas) + "x" + std::to_string(files);
  if (line_length > 0) name += "-lines" + std::to_string(line_length);
  const fs::path root = dir / name;
  if (!fs::exists(root / "c" / "RA" / "FILES.RDX")) {
    const auto start = Clock::now();
    sample_bbs::SampleOptions options;
    options.areas = sample_bbs::LargeAreaSpecs(areas, files, line_length);
    sample_bbs::WriteSampleBbs(root, options);
    std::fprintf(stderr, "wrote %s in %.1f s\n", root.c_str(),
                 std::chrono::duration<double>(Clock::now() - start).count());
  }
  return root;
}

}  // namespace scan_bench
