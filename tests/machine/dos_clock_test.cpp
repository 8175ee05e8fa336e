/*
 * Tests the date and time calls, packed directory stamps and command line helpers. The clock needs
 * two tests working together: PinnedByFaketime starts this same executable again under faetime's
 * fixed time with kPinnedVariable set, and that child runs ReportsThePinnedClock alone. The other
 * tests compare results with tables or with the running program.
 */
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "machine/dos/path.h"
#include "machine/dos/program.h"
#include "machine/host/clock.h"
#include "machine/process/command.h"
#include "tests/machine/dos_fixture.h"

namespace quiv_test {
namespace {

// Lets ReportsThePinnedClock run in the child and makes PinnedByFaketime skip there, so a child
// cannot start another.
constexpr const char* kPinnedVariable = "QUIV_TEST_PINNED_CLOCK";

// Runs only inside the child that PinnedByFaketime starts under libfaketime.
TEST(DosClock, ReportsThePinnedClock) {
  if (std::getenv(kPinnedVariable) == nullptr) GTEST_SKIP() << "run by PinnedByFaketime";
  const machine::DosDate date = machine::today();
  EXPECT_EQ(date.year, 2024);
  EXPECT_EQ(date.month, 2);
  EXPECT_EQ(date.day, 29);
  EXPECT_EQ(date.weekday, 4);  // a Thursday
  const machine::DosTime time = machine::time_of_day();
  EXPECT_EQ(time.hour, 13);
  EXPECT_EQ(time.minute, 14);
  EXPECT_EQ(time.second, 15);
}

TEST(DosClock, PinnedByFaketime) {
  if (std::getenv(kPinnedVariable) != nullptr) GTEST_SKIP();
  if (std::system("command -v faketime > /dev/null") != 0) GTEST_SKIP() << "no faketime";
  const std::string self = machine::program_path();
  ASSERT_FALSE(self.empty());
  const TempDir temp("quiv-clock");
  const std::string log = (temp / "child.txt").string();
  machine::run_shell_command(std::string(kPinnedVariable) +
                             "=1 TZ=Europe/Berlin ASAN_OPTIONS=verify_asan_link_order=0 faketime -f " +
                             "'2024-02-29 13:14:15' " + machine::shell_quote(self) +
                             " --gtest_filter=DosClock.ReportsThePinnedClock > " +
                             machine::shell_quote(log) + " 2>&1; echo \"exit $?\" >> " +
                             machine::shell_quote(log));
  const std::string output = read_file_bytes(log);
  // Exit status 0 alone would not do, because a run whose only test was skipped ends with 0 as
  // well.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
}

TEST(DosClock, PackedDirectoryStamps) {
  struct Case {
    int year, month, day, hour, minute, second;
    std::uint16_t time, date;
  };
  // Time is hour << 11 | minute << 5 | second / 2, so 15 seconds are stored as 7. Date is (year -
  // 1980) << 9 | month << 5 | day, so 2024 is stored as 44. Years that do not fit are clamped to
  // the first or last stamp.
  const Case cases[] = {
      {1980, 1, 1, 0, 0, 0, 0, 1 << 5 | 1},
      {1999, 12, 31, 23, 59, 59, 23 << 11 | 59 << 5 | 29, 19 << 9 | 12 << 5 | 31},
      {2024, 2, 29, 13, 14, 15, 13 << 11 | 14 << 5 | 7, 44 << 9 | 2 << 5 | 29},
      {1970, 1, 2, 0, 0, 0, 0, 1 << 5 | 1},                                    // before DOS
      {2200, 1, 1, 0, 0, 0, 23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31},  // after it
  };
  for (const Case& c : cases) {
    std::tm local{};
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    // Lets mktime work out whether summer time applies; a fixed value could shift the hour.
    local.tm_isdst = -1;
    const machine::PackedDosStamp stamp = machine::pack_dos_stamp(mktime(&local));
    EXPECT_EQ(stamp.time, c.time) << c.year;
    EXPECT_EQ(stamp.date, c.date) << c.year;
  }
}

TEST(DosProgram, CommandTailJoinsArgumentsWithOneBlank) {
  struct Case {
    std::vector<const char*> argv;
    const char* tail;
  };
  // The program name is left out. An empty argument still gets its separator, so "" and "x" give "
  // x".
  const Case cases[] = {
      {{"quivdoor"}, ""},
      {{"quivdoor", "C:\\RA\\NODE1", "1", "/A"}, "C:\\RA\\NODE1 1 /A"},
      {{"quivdoor", "a b", "c"}, "a b c"},
      {{"quivdoor", "", "x"}, " x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine::command_tail(static_cast<int>(c.argv.size()), c.argv.data()), c.tail)
        << c.tail;
  }
  EXPECT_EQ(machine::command_tail(0, nullptr), "");
}

TEST(DosProgram, ProgramPathIsThisExecutable) {
  const std::filesystem::path self = machine::program_path();
  EXPECT_TRUE(self.is_absolute());
  // Tied to the name of the test executable, so renaming that means changing this.
  EXPECT_EQ(self.filename(), "machine_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(self));
}

}  // namespace
}  // namespace quiv_test
