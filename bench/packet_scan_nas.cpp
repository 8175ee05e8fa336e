// packet_scan_nas: the scans on storage with real latency. The large BBS is
// mounted through latency_fs (a FUSE passthrough that answers every lookup
// and getattr after DELAY microseconds, as a NAS does after its round trip),
// and the door's packet files go to a local directory, as a sysop's door
// directory would. Rows: the floor (sequential, see scan_measures.h), the
// door's sequential scan, and the door with its look-ahead pool, which a
// network mount gets by itself; the ratio is against the floor on the same
// mount, and each row has the requests of one area that the mount answered
// (lookups with getattrs, opens, reads, releases). Where FUSE cannot be had
// it says so on one line and exits 0.
//
//   packet_scan_nas [--areas N] [--files M] [--delay-us D] [--runs R] [--dir DIR]
//                   [--no-sequential] [--read-only] [--method FBBS|FDB]
//
// --read-only mounts the BBS read-only, as a CD-ROM or a read-only export
// is: a file opened for writing is refused there (EROFS).
//
// Defaults: 1500 areas of 200 files, 200 us, one run. The sequential rows
// take about areas x files x delay each (a minute at the defaults);
// --no-sequential leaves the door's sequential FILES.BBS scan out.

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "bench/scan_measures.h"

namespace {

using namespace scan_bench;

constexpr int kPoolThreads = 16;
// Long enough for a scan to look every name up once, short enough that the
// next run finds none of them kept; runs are that far apart.
constexpr std::chrono::milliseconds kEntryTimeout{1000};
constexpr unsigned long kFuseMagic = 0x65735546;
// The mount's threads reading requests: a delayed answer holds none of them,
// and each more spins on the kernel's request queue with the scan's threads.
constexpr int kMountThreads = 4;

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Why FUSE cannot be used here, or "" when it can be tried.
std::string fuse_unavailable() {
#ifndef QUIV_LATENCY_FS_BINARY
  return "built without libfuse3 (install libfuse3-dev and fuse3, then build again)";
#else
  const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
  close(fd);
  return "";
#endif
}

// The requests latency_fs has answered so far (see latency_fs.c).
struct Requests {
  double lookups = 0, opens = 0, reads = 0, releases = 0;
};

Requests read_requests(const fs::path& point) {
  Requests requests;
  // Its size reads as 0: read until the end.
  char text[256] = {};
  const int fd = open((point / ".latency_fs_counts").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return requests;
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return requests;
  std::sscanf(text, "lookups %lf opens %lf reads %lf releases %lf", &requests.lookups,
              &requests.opens, &requests.reads, &requests.releases);
  return requests;
}

class Mount {
 public:
  Mount(const fs::path& source, const fs::path& point, int delay_us, bool read_only)
      : point_(point) {
#ifdef QUIV_LATENCY_FS_BINARY
    fs::create_directories(point);
    const double timeout = std::chrono::duration<double>(kEntryTimeout).count();
    const std::string options = "entry_timeout=" + std::to_string(timeout) +
                                ",attr_timeout=" + std::to_string(timeout) +
                                ",negative_timeout=0,max_threads=" +
                                std::to_string(kMountThreads) + (read_only ? ",ro" : "");
    const std::string command = shell_quote(QUIV_LATENCY_FS_BINARY) + " " +
                                shell_quote(source.string()) + " " + shell_quote(point.string()) +
                                " " + std::to_string(delay_us) + " -o " + options;
    // latency_fs returns once the mount is there, its daemon left running.
    if (std::system(command.c_str()) != 0) return;
    struct statfs info {};
    mounted_ =
        statfs(point.c_str(), &info) == 0 && static_cast<unsigned long>(info.f_type) == kFuseMagic;
#else
    (void)source;
    (void)delay_us;
    (void)read_only;
#endif
  }
  ~Mount() {
    // The mount may still be busy for a moment after the last child.
    const std::string command = "fusermount3 -u " + shell_quote(point_.string()) +
                                " 2>/dev/null || umount " + shell_quote(point_.string()) +
                                " 2>/dev/null";
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (std::system(command.c_str()) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const std::string lazy = "fusermount3 -u -z " + shell_quote(point_.string());
    if (std::system(lazy.c_str()) != 0) std::fprintf(stderr, "cannot unmount %s\n", point_.c_str());
  }
  bool mounted() const {
    return mounted_;
  }

 private:
  fs::path point_;
  bool mounted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (int code = 0; child_main(argc, argv, code)) return code;
  int areas = 1500;
  int files = 200;
  int runs = 1;
  int delay_us = 200;
  bool sequential = true;
  bool read_only = false;
  std::vector<std::string> methods = {"FBBS", "FDB"};
  fs::path dir;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const bool has_value = i + 1 < argc;
    if (flag == "--no-sequential")
      sequential = false;
    else if (flag == "--read-only")
      read_only = true;
    else if (flag == "--method" && has_value)
      methods = {argv[++i]};
    else if (flag == "--areas" && has_value)
      areas = std::atoi(argv[++i]);
    else if (flag == "--files" && has_value)
      files = std::atoi(argv[++i]);
    else if (flag == "--delay-us" && has_value)
      delay_us = std::atoi(argv[++i]);
    else if (flag == "--runs" && has_value)
      runs = std::atoi(argv[++i]);
    else if (flag == "--dir" && has_value)
      dir = argv[++i];
    else {
      std::cerr << "usage: packet_scan_nas [--areas N] [--files M] [--delay-us D] [--runs R] "
                   "[--dir DIR] [--no-sequential] [--read-only] [--method FBBS|FDB]\n";
      return 2;
    }
  }
  if (const std::string why = fuse_unavailable(); !why.empty()) {
    std::printf("packet_scan_nas: skipped, no FUSE here: %s\n", why.c_str());
    return 0;
  }
  const WorkDirectory work(dir);
  dir = work.path();
  const fs::path local = large_bbs(dir, areas, files);
  const fs::path out = dir / "door-dir";
  fs::create_directories(out);
  int status = 0;
  {
    const Mount mount(local, dir / "mnt", delay_us, read_only);
    if (!mount.mounted()) {
      std::printf("packet_scan_nas: skipped, no FUSE here: latency_fs could not mount %s\n",
                  (dir / "mnt").c_str());
    } else
      try {
        const Paths paths{dir / "mnt", out};
        std::printf("%d areas x %d files on latency_fs%s, %d us per lookup, best of %d\n", areas,
                    files, read_only ? " (read-only)" : "", delay_us, runs);
        std::printf("%-12s %9s %9s %8s %9s   %s\n", "method", "floor", "door", "ratio", "door KB",
                    "per area: lookups opens reads releases");
        // The best of `runs`, and the requests of one area in one run.
        struct Row {
          Measure measure;
          Requests per_area;
        };
        auto measure = [&](const std::string& what) {
          const Requests before = read_requests(paths.root);
          Row row{run_child(what, paths, areas, 999, runs, kEntryTimeout), {}};
          const Requests after = read_requests(paths.root);
          const double n = static_cast<double>(areas) * runs;
          row.per_area = {(after.lookups - before.lookups) / n, (after.opens - before.opens) / n,
                          (after.reads - before.reads) / n, (after.releases - before.releases) / n};
          return row;
        };
        // The first scan on a fresh mount is slower than the rest however it
        // looks files up (the mount's own threads and caches start up): one
        // untimed.
        run_child("door-FBBS-" + std::to_string(kPoolThreads), paths, areas, 999, 1);
        for (const std::string& method : methods) {
          // The door first: the floor writes its records again.
          const Row pool = measure("door-" + method + "-" + std::to_string(kPoolThreads));
          const Row floor = measure("floor-" + method);
          auto print = [&](const std::string& label, const Row& door) {
            const Requests& r = door.per_area;
            std::printf("%-12s %8.2fs %8.2fs %7.3fx %9ld   %7.1f %5.1f %5.1f %8.1f\n",
                        label.c_str(), floor.measure.seconds, door.measure.seconds,
                        door.measure.seconds / floor.measure.seconds, door.measure.peak_kb,
                        r.lookups, r.opens, r.reads, r.releases);
            std::fflush(stdout);
          };
          print(method + " floor", floor);
          if (sequential || method == "FDB") print(method, measure("door-" + method + "-1"));
          // Left to itself the door finds the mount and takes its pool.
          print(method + " auto", measure("door-" + method + "-0"));
          print(method + " pool", pool);
        }
        // A hang-up signal 200 ms into the pool's scan: the time until
        // the scan has stopped and its threads are joined, one sample a run.
        const bool fbbs = std::find(methods.begin(), methods.end(), "FBBS") != methods.end();
        for (int r = 0; fbbs && r < std::max(runs, 3); ++r) {
          const Measure stop = run_child("hangup-FBBS-" + std::to_string(kPoolThreads), paths,
                                         areas, 999, 1, kEntryTimeout);
          if (stop.seconds < 0) {
            std::printf("hang-up to stop, FBBS pool: the scan ended first\n");
          } else {
            std::printf("hang-up to stop, FBBS pool: %.1f ms\n", stop.seconds * 1000);
          }
        }
      } catch (const std::exception& failure) {
        // The mount still goes.
        std::fprintf(stderr, "packet_scan_nas: %s\n", failure.what());
        status = 1;
      }
  }
  return status;
}
