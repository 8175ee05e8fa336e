// tag_set: the reader's tag set filled from a tag file of N distinct records
// (default 80,000) and through N adds, best of 5. Each add looks the tag up
// first, so a list searched from the start would take N^2 / 2 comparisons.
//
//   tag_set [--records N]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "reader/tag_file.h"
#include "records/tag_record.h"
#include "tools/sample_bbs/host_files.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int count = 80000;
  if (argc == 3 && std::string_view(argv[1]) == "--records") count = std::max(1, std::atoi(argv[2]));
  std::vector<reader::Tag> tags;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.ZIP", i);
    tags.push_back({static_cast<std::uint16_t>(1 + i % 1500), name});
    const records::TagRecord record = records::MakeTagRecord(name, tags.back().area);
    bytes.append(record.begin(), record.end());
  }
  const auto file = std::filesystem::temp_directory_path() / ("tag-set-bench-" + std::to_string(getpid()));
  sample_bbs::WriteHostFile(file, bytes);
  double best_read = 1e9, best_add = 1e9;
  std::size_t held = 0;
  for (int run = 0; run < 5; ++run) {
    auto start = Clock::now();
    held = reader::ReadTagFile(file).size();
    best_read = std::min(best_read, ms_since(start));
    start = Clock::now();
    reader::TagSet set;
    for (const reader::Tag& tag : tags) set.add(tag);
    best_add = std::min(best_add, ms_since(start));
  }
  std::filesystem::remove(file);
  std::printf("%d records: tag file read %8.2f ms, %zu tags; %d adds %8.2f ms (target under 100 ms)\n",
              count, best_read, held, count, best_add);
  return held == static_cast<std::size_t>(count) ? 0 : 1;
}
