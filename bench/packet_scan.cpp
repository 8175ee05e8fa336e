// packet_scan: how long building the packet files takes on a large BBS on
// the local disk, for both methods, against the floor that no scan can go
// below (reading every input once and writing the packet's records through
// buffered streams; see scan_measures.h), at two sizes, with the peak memory
// of each run. The "pool" rows are the scan with its look-ahead threads,
// which a network mount gets.
//
//   packet_scan [--areas N] [--files M] [--days D] [--runs R] [--dir DIR]
//               [--line-length L]
//
// D is the days back of the scans (default 999: every file is written).
// With L, every file line of the lists is L characters long (CD-ROM lists
// run to 600), so that the scan wraps each description into several lines.
// The BBS is written once per size under DIR (default: a temporary
// directory, removed after).

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "bench/scan_measures.h"

namespace {

using namespace scan_bench;

constexpr int kPoolThreads = 16;

}  // namespace

int main(int argc, char** argv) {
  if (int code = 0; child_main(argc, argv, code)) return code;
  int areas = 1500;
  int files = 200;
  int runs = 3;
  int days_back = 999;
  int line_length = 0;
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
    else if (flag == "--line-length")
      line_length = std::atoi(argv[i + 1]);
    else {
      std::cerr << "usage: packet_scan [--areas N] [--files M] [--days D] [--runs R] [--dir DIR]"
                   " [--line-length L]\n";
      return 2;
    }
  }
  const WorkDirectory work(dir);

  std::printf("%-9s %13s %9s %9s %9s %8s %8s %9s %9s\n", "method", "areas x files", "baseline",
              "floor", "door", "ratio", "us/file", "floor KB", "door KB");
  for (const int size : {std::max(1, areas / 4), areas}) {
    const Paths root{large_bbs(work.path(), size, files, line_length), {}};
    for (const std::string method : {"FBBS", "FDB"}) {
      run_child("baseline-" + method, root, size, days_back, 1);  // warms the page cache
      const Measure base = run_child("baseline-" + method, root, size, days_back, runs);
      // The door first: the floor writes the door's records again.
      const Measure door = run_child("door-" + method + "-1", root, size, days_back, runs);
      const Measure pool = run_child("door-" + method + "-" + std::to_string(kPoolThreads), root,
                                     size, days_back, runs);
      const Measure floor = run_child("floor-" + method, root, size, days_back, runs);
      auto print = [&](const std::string& label, const Measure& measure) {
        const double per_file_us = measure.seconds * 1e6 / (static_cast<double>(size) * files);
        std::printf("%-9s %6d x %-5d %8.3fs %8.3fs %8.3fs %7.2fx %8.2f %9ld %9ld\n", label.c_str(),
                    size, files, base.seconds, floor.seconds, measure.seconds,
                    measure.seconds / floor.seconds, per_file_us, floor.peak_kb, measure.peak_kb);
        std::fflush(stdout);
      };
      print(method, door);
      print(method + " pool", pool);
    }
  }
  return 0;
}
