#include "machine/command.h"

#include <signal.h>

#include <sstream>

#include <gtest/gtest.h>

#include "machine/dos_path.h"
#include "tests/machine/dos_fixture.h"

namespace quiv_test {
namespace {

class ShellCommandTest : public ::testing::Test {
 protected:
  TempDir temp_{"quiv-command"};
};

TEST_F(ShellCommandTest, RunsInTheCurrentDirectoryAndWaits) {
  {
    const ScopedChdir inside(temp_.path());
    machine::run_shell_command("sleep 0.3; pwd -P > where.txt");
  }
  // Written by the time the call returns.
  EXPECT_EQ(read_file_bytes(temp_ / "where.txt"),
            std::filesystem::canonical(temp_.path()).string() + "\n");
}

TEST_F(ShellCommandTest, ExitCodeIsNotAFailure) {
  EXPECT_NO_THROW(machine::run_shell_command("exit 3"));
  EXPECT_NO_THROW(machine::run_shell_command("/no/such/program 2>/dev/null"));
}

TEST_F(ShellCommandTest, InheritsStandardInputAndOutput) {
  write_file_bytes(temp_ / "in.txt", "through the command\n");
  const std::string in = (temp_ / "in.txt").string();
  const std::string out = (temp_ / "out.txt").string();
  const int code = run_in_child([&] {
    const int input = open(in.c_str(), O_RDONLY);
    const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0) return 99;
    machine::run_shell_command("cat");
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_file_bytes(temp_ / "out.txt"), "through the command\n");
}

// The door ignores or blocks signals for itself; the command must not inherit that.
TEST_F(ShellCommandTest, CommandStartsWithDefaultSignals) {
  const std::string report = (temp_ / "signals.txt").string();
  const int code = run_in_child([&] {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    // Built-ins only: the shell reports its own state, with no child in between.
    machine::run_shell_command(
        "while read -r key value; do case $key in SigIgn:|SigBlk:) echo \"$key $value\";; "
        "esac; done < /proc/self/status > " +
        machine::shell_quote(report));
    return 0;
  });
  ASSERT_EQ(code, 0);
  std::istringstream lines(read_file_bytes(temp_ / "signals.txt"));
  std::string label, mask;
  int seen = 0;
  while (lines >> label >> mask) {
    const unsigned long long bits = std::stoull(mask, nullptr, 16);
    SCOPED_TRACE(label + " " + mask);
    EXPECT_EQ(bits & (1ull << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(bits & (1ull << (SIGHUP - 1)), 0u);
    EXPECT_EQ(bits & (1ull << (SIGTERM - 1)), 0u);
    ++seen;
  }
  EXPECT_EQ(seen, 2);
}

TEST_F(ShellCommandTest, QuotedPathsSurviveTheShell) {
  const std::string out = (temp_ / "it's a \"file\" $(x).txt").string();
  for (const char* text : {"plain", "two  blanks", "it's", "$(echo no) `echo no` $HOME",
                                 "back\\slash\\", "semi; colon && | > <", "*.*"}) {
    SCOPED_TRACE(text);
    machine::run_shell_command("printf '%s' " + machine::shell_quote(text) + " > " +
                               machine::shell_quote(out));
    EXPECT_EQ(read_file_bytes(out), text);
  }
}

}  // namespace
}  // namespace quiv_test
