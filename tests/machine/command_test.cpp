/*
 * Checks what run_shell_command does for the command it starts and for its caller: directory,
 * standard streams, signal state, process group, exit status and hang-ups. The command usually
 * writes what it saw into a file under temp_, and the test reads that file after the call has
 * returned. Changes to descriptors or the signal mask are made inside run_in_child, away from the
 * test program itself. The hang-up tests create a HangUpWatch first, then let a second thread
 * signal the process once a file shows that the command is running.
 */
#include "machine/process/command.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "machine/dos/path.h"
#include "machine/line/hang_up.h"
#include "tests/machine/dos_fixture.h"

namespace quiv_test {
namespace {

class ShellCommandTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so file names can repeat between tests
  // without clashing.
  TempDir temp_{"quiv-command"};
};

TEST_F(ShellCommandTest, RunsInTheCurrentDirectoryAndWaits) {
  {
    const ScopedChdir inside(temp_.path());
    // The sleep exposes a call that returns early, as where.txt would not be written yet. pwd -P
    // resolves symbolic links, hence canonical() in the expected value.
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
    // 99 marks a failed set-up, so it cannot pass for the 0 returned after the command.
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
    // Ignored signals stay ignored across exec and blocked ones stay in the mask, so both states
    // would reach the command unless they are reset. SIGPIPE is only ignored here, SIGTERM only
    // blocked, SIGHUP both.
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
    // Signal n is bit n - 1 of the hexadecimal mask: SIGHUP, signal 1, is bit 0.
    const unsigned long long bits = std::stoull(mask, nullptr, 16);
    SCOPED_TRACE(label + " " + mask);
    EXPECT_EQ(bits & (1ull << (SIGPIPE - 1)), 0u);
    EXPECT_EQ(bits & (1ull << (SIGHUP - 1)), 0u);
    EXPECT_EQ(bits & (1ull << (SIGTERM - 1)), 0u);
    ++seen;
  }
  // Without this count an empty report would pass, since the loop would have checked nothing.
  EXPECT_EQ(seen, 2);
}

TEST_F(ShellCommandTest, QuotedPathsSurviveTheShell) {
  // The target name holds quotes, blanks and a $(x) as well, so the redirection tests the quoting
  // too.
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

namespace quiv_test {
namespace {

using Clock = std::chrono::steady_clock;

bool WaitForFile(const std::filesystem::path& path) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    // An empty file does not count: the shell creates the target of > before anything is written
    // to it, and a reader coming in between would find no content.
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool ProcessGone(pid_t pid) {
  // Signal 0 delivers nothing and only asks whether the process exists. ESRCH means it does not;
  // EPERM would mean that it does.
  return kill(pid, 0) != 0 && errno == ESRCH;
}

TEST_F(ShellCommandTest, TheExitStatusIsReported) {
  // A shell that kills itself has no exit code, which is reported as -1. 127 is the shell's own
  // status for a program it cannot find.
  struct Case {
    const char* command;
    int status;
  } cases[] = {
      {"true", 0}, {"exit 3", 3}, {"/no/such/program 2>/dev/null", 127}, {"kill -9 $$", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const machine::CommandResult result = machine::run_shell_command(c.command);
    EXPECT_EQ(result.exit_status, c.status);
    EXPECT_FALSE(result.hung_up);
    EXPECT_EQ(result.succeeded(), c.status == 0);
  }
}

TEST_F(ShellCommandTest, RunsInAProcessGroupOfItsOwn) {
  const std::string out = (temp_ / "group").string();
  machine::run_shell_command("ps -o pgid= -p $$ | tr -d ' ' > " + machine::shell_quote(out));
  const std::string group = read_file_bytes(out);
  ASSERT_FALSE(group.empty());
  EXPECT_NE(std::stol(group), static_cast<long>(getpgrp()));
}

// A hang-up signal while a command runs that shrugs off SIGHUP and SIGTERM,
// with a child of its own that ignores both: the door passes each signal on
// in turn, and nothing is left when it goes on.
TEST_F(ShellCommandTest, AHangUpIsPassedOnToTheWholeGroupUntilNothingIsLeft) {
  for (const int hang_up : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(hang_up));
    const std::filesystem::path log = temp_ / "signals.log";
    const std::filesystem::path pid_file = temp_ / "child.pid";
    // Files left from the previous round would let WaitForFile return at once, and the signal
    // would come before the new command has set its traps.
    std::filesystem::remove(log);
    std::filesystem::remove(pid_file);
    const std::string command = "trap 'echo HUP >> " + machine::shell_quote(log.string()) +
                                "' HUP; trap 'echo TERM >> " + machine::shell_quote(log.string()) +
                                "' TERM; (trap '' HUP TERM; exec sleep 60) & echo $! > " +
                                machine::shell_quote(pid_file.string()) +
                                "; while :; do sleep 0.05; done";
    // Has to exist before the thread sends its signal, whose default action would end the test
    // program. Each round takes a new watch because no command starts after a hang-up.
    machine::HangUpWatch watch;
    std::thread bbs([&] {
      if (WaitForFile(pid_file)) kill(getpid(), hang_up);
    });
    const auto start = Clock::now();
    const machine::CommandResult result = machine::run_shell_command(command);
    const auto took = Clock::now() - start;
    bbs.join();
    EXPECT_TRUE(watch.hung_up());
    EXPECT_TRUE(result.hung_up);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(read_file_bytes(log), "HUP\nTERM\n");
    // The sleep ignored both signals, so its absence shows that the group was ended by something
    // it could not ignore.
    EXPECT_TRUE(ProcessGone(std::stoi(read_file_bytes(pid_file))));
    EXPECT_LT(took, std::chrono::seconds(7)) << "well past the 6 s allowed";
  }
}

TEST_F(ShellCommandTest, ACommandThatHearsTheHangUpEndsAtOnce) {
  const std::filesystem::path ready = temp_ / "ready";
  machine::HangUpWatch watch;
  std::thread bbs([&] {
    if (WaitForFile(ready)) kill(getpid(), SIGHUP);
  });
  // exec puts sleep in the shell's place with SIGHUP at its default, so the first signal passed on
  // ends it.
  const machine::CommandResult result = machine::run_shell_command(
      "echo x > " + machine::shell_quote(ready.string()) + "; exec sleep 60");
  bbs.join();
  EXPECT_TRUE(result.hung_up);
  // After a hang-up no command starts at all.
  const std::filesystem::path late = temp_ / "late";
  EXPECT_TRUE(machine::run_shell_command("touch " + machine::shell_quote(late.string())).hung_up);
  EXPECT_FALSE(std::filesystem::exists(late));
}

// The door on the terminal it was started from: Ctrl-C typed there reaches
// the command, which has the terminal's foreground, and not the door.
TEST_F(ShellCommandTest, CtrlCAtTheTerminalBelongsToTheCommand) {
  const std::filesystem::path ready = temp_ / "ready";
  const std::filesystem::path log = temp_ / "interrupt.log";
  int master = -1;
  // The child gets a new session with the pty as controlling terminal and as descriptors 0, 1 and
  // 2. Without that a typed Ctrl-C would not become a signal.
  const pid_t door = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(door, 0);
  if (door == 0) {
    int code = 1;
    {
      machine::HangUpWatch watch;
      const machine::CommandResult result = machine::run_shell_command(
          "trap 'echo INT > " + machine::shell_quote(log.string()) + "; exit 0' INT; echo x > " +
          machine::shell_quote(ready.string()) + "; while :; do sleep 0.05; done");
      // The last condition requires the terminal's foreground to be back with the door's own group
      // once the command has ended.
      if (result.succeeded() && !watch.hung_up() && tcgetpgrp(STDIN_FILENO) == getpgrp()) code = 0;
    }
    _exit(code);
  }
  ASSERT_TRUE(WaitForFile(ready));
  ASSERT_EQ(write(master, "\x03", 1), 1);
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (waitpid(door, &status, WNOHANG) == 0 && Clock::now() < deadline) {
    char drain[256];
    pollfd p{master, POLLIN, 0};
    // Reading the master while waiting keeps echoed output from filling the pty and holding up the
    // child. The sleep stops the loop from spinning when a read fails.
    if (poll(&p, 1, 20) > 0 && read(master, drain, sizeof drain) <= 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (Clock::now() >= deadline) kill(door, SIGKILL);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the door was interrupted or the command was not";
  EXPECT_EQ(read_file_bytes(log), "INT\n");
}

}  // namespace
}  // namespace quiv_test
