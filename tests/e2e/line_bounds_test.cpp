// What one caller can make the door spend, through the built door on a real
// line: memory for a telnet stream, time for a flood of keys.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kMenuText = "]uit QUIV Door";
// What a call may hold whatever the client sends; the address sanitizer's
// own bookkeeping comes on top (the fault this guards against passed 500 MB).
// The flood of keys is smaller there: the sanitizer slows each key down.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakLimitKib = 320 * 1024;
constexpr std::size_t kFloodBytes = 2u << 20;
#else
constexpr long kPeakLimitKib = 64 * 1024;
constexpr std::size_t kFloodBytes = 10u << 20;
#endif
constexpr std::string_view kSelectionTitle = " Select the areas to include in the Packet: ";

// `size` zero bytes as one zlib stream, what a client that compresses sends.
std::string DeflatedZeros(std::size_t size) {
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  std::string zeros(1 << 20, '\0'), out(1 << 20, '\0'), result;
  for (std::size_t left = size; left > 0 || stream.avail_in > 0;) {
    const std::size_t piece = std::min(left, zeros.size());
    left -= piece;
    stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(piece);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, flush);
      result.append(out.data(), out.size() - stream.avail_out);
    } while (stream.avail_out == 0);
    if (flush == Z_FINISH) break;
  }
  deflateEnd(&stream);
  return result;
}

// The most memory the process has held, in KiB (0 once it has gone).
long PeakKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// The process's CPU time so far, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; fields >> field && i <= 15; ++i) {
    if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
  }
  return ticks;
}

class LineBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override { bbs = sample_bbs::WriteSampleBbs(root.path()); }

  std::unique_ptr<quiv_test::DoorProcess> Start(quiv_test::CallerLine line, const char* options) {
    quiv_test::DoorOptions door_options;
    door_options.args = bbs.door_args;
    door_options.env = bbs.environment;
    door_options.cwd = bbs.cwd;
    door_options.line = line;
    door_options.line_options = options;
    door_options.telnet_caller = std::string_view(options).find("telnet") != std::string_view::npos;
    auto door = std::make_unique<quiv_test::DoorProcess>(door_options);
    EXPECT_TRUE(door->wait_caller_text(kMenuText)) << door->caller_screen().dump();
    return door;
  }

  quiv_test::TempDir root{"line-bounds"};
  sample_bbs::SampleBbs bbs;
};

// A client that begins compression the door never agreed to, asked or not,
// and sends 256 MiB of zeros deflated during an upload: the stream is no
// more than its own bytes to the door, which stays small and ends soon
// after the hang-up.
// (Inflated, the stream grew the door past 500 MB and kept it busy for
// minutes after the hang-up.)
TEST_F(LineBoundsTest, ACompressedStreamIsNeverInflated) {
  const std::string stream = DeflatedZeros(256u << 20);
  for (const std::string& start : {"\xff\xfb\x56\xff\xfa\x56\xff\xf0"s, "\xff\xfa\x56\xff\xf0"s}) {
    SCOPED_TRACE(start.size() == 8 ? "offered, then begun" : "begun unasked");
    auto door = Start(quiv_test::CallerLine::kTcp, ",telnet");
    const pid_t pid = door->pid();
    // During a transfer the door relays what comes in large pieces.
    door->send_caller("U");
    ASSERT_TRUE(door->wait_caller_text("Please Upload: ")) << door->caller_screen().dump();
    door->send_caller("\r");
    ASSERT_TRUE(door->wait_caller_text("several times to cancel the Upload!"));
    const std::string wire = start + stream;
    for (std::size_t sent = 0; sent < wire.size();) {
      const ssize_t n = write(door->caller_fd(), wire.data() + sent, wire.size() - sent);
      ASSERT_GT(n, 0);
      sent += static_cast<std::size_t>(n);
      door->pump(0);
    }
    // The door is left to take the stream's bytes before the caller hangs up.
    long peak_kib = 0;
    long ticks = -1;
    for (const Clock::time_point give_up = Clock::now() + std::chrono::seconds(30);
         Clock::now() < give_up && ticks != CpuTicks(pid);) {
      ticks = CpuTicks(pid);
      for (int i = 0; i < 50; ++i) {
        peak_kib = std::max(peak_kib, PeakKib(pid));
        door->pump(10);
      }
    }
    door->hang_up();
    const Clock::time_point hung_up = Clock::now();
    while (door->running() && Clock::now() - hung_up < std::chrono::seconds(20)) {
      peak_kib = std::max(peak_kib, PeakKib(pid));
      door->pump(10);
    }
    EXPECT_LT(peak_kib, kPeakLimitKib) << "KiB at the most";
    EXPECT_EQ(door->wait_exit(1000), 0);
    EXPECT_LT(Clock::now() - hung_up, std::chrono::seconds(3)) << "the door ended late";
  }
}

// The highlight bar's row in the area box (0: none).
int HighlightedRow(const quiv_test::VtermScreen& screen) {
  for (int row = 5; row <= 21; ++row) {
    const quiv_test::Cell cell = screen.cell(row, 21);
    if (cell.fg == 0 && cell.bg == 7) return row;
  }
  return 0;
}

// 10 MB of keys typed ahead at the area selection are all taken, and the
// screen then shows where they led (drawn once they stop, not once per key).
TEST_F(LineBoundsTest, AFloodOfKeysAtTheAreaSelectionIsTakenWhole) {
  struct Case {
    const char* label;
    quiv_test::CallerLine line;
    const char* options;
  } cases[] = {
      {"a terminal line", quiv_test::CallerLine::kPty, ""},
      {"telnet on TCP", quiv_test::CallerLine::kTcp, ",telnet"},
  };
  std::string keys;
  keys.reserve(kFloodBytes);
  while (keys.size() < kFloodBytes) keys += "28";  // down and up again
  // End: the last of the 10 areas; all cleared; up to area 9; its mark, and down.
  keys += "\x1b[F-\x1b[A ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto door = Start(c.line, c.options);
    door->send_caller("c");
    ASSERT_TRUE(door->wait_caller_text(kSelectionTitle)) << door->caller_screen().dump();
    const Clock::time_point start = Clock::now();
    // In pieces: each write may take its time while the door takes keys.
    for (std::size_t at = 0; at < keys.size(); at += 256 * 1024) {
      door->send_caller(std::string_view(keys).substr(at, 256 * 1024));
    }
    quiv_test::VtermScreen& screen = door->caller_screen();
    const auto marked = [&](int row) { return screen.text_at(row, 19, 1) == "\xFB"; };
    EXPECT_TRUE(door->wait_until(
        [&] { return HighlightedRow(screen) == 14 && marked(13) && !marked(14) && !marked(5); },
        90000))
        << screen.dump();
    std::printf("%s: %zu keys taken in %.1f s\n", c.label, keys.size(),
                std::chrono::duration<double>(Clock::now() - start).count());
    door->send_caller("Q");
    ASSERT_TRUE(door->wait_caller_text(kMenuText)) << screen.dump();
  }
}

}  // namespace
