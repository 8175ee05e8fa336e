/*
 * Plays a caller through one complete download without a keyboard. CallAutoCommand parses the
 * words and hands them to CallAutomatic, which drives a Call: wait for a prompt, send Enter, wait
 * for the next, read the offered name and size, run rz, then wait for the door to end. Call owns
 * the pty and the child process, and feeds what it reads into a LineText, where prompts and values
 * are looked up as plain text. The line has one reader at a time: Call does not read while rz is
 * running. Failures leave as exceptions, and the destructor of Call then hangs up and reaps the
 * door.
 */
#include "tools/sample_bbs/auto_caller.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "machine/dos/cp437.h"
#include "tools/sample_bbs/caller_terminal.h"

namespace sample_bbs {

// The parser state lives in members, so a sequence cut between two reads goes on where it stopped.
// CR LF yields two newlines; tail skips the empty line this makes.
void LineText::feed(std::string_view bytes) {
  for (const char c : bytes) {
    switch (state_) {
      case State::kText:
        if (c == '\x1b') {
          state_ = State::kEscape;
        } else if (c == '\r' || c == '\n') {
          text_ += '\n';
          // A line feed moves the cursor down one row, which is tracked only while the row is
          // known.
          if (c == '\n' && row_ > 0) ++row_;
        } else {
          text_ += c;
        }
        break;
      case State::kEscape:
        // After ESC, a byte other than '[' is dropped with it and plain text resumes.
        state_ = c == '[' ? State::kCsi : State::kText;
        parameters_.clear();
        break;
      case State::kCsi:
        if (c < 0x40 || c > 0x7E) {
          parameters_ += c;
          break;
        }
        state_ = State::kText;  // c is the final byte
        if (c == 'H' || c == 'f') {
          // The row is the first parameter and defaults to 1: "12;40" gives 12 because atoi stops
          // at the semicolon, while an empty string and ";5" give 1.
          const int row = parameters_.empty() || parameters_[0] == ';' ? 1 : std::atoi(parameters_.c_str());
          // A move within the same row adds no newline, which keeps a label and its separately
          // positioned value on one line.
          if (row != row_) text_ += '\n';
          row_ = row;
        } else if (c == 'J' || c == 'A' || c == 'B') {
          text_ += '\n';
          // The row now counts as unknown, so the next move to a row from 1 up starts a new line.
          row_ = 0;
        }
        break;
    }
  }
}

bool LineText::consume(std::string_view needle) {
  // The search covers all text after the last match, so a needle that arrived in several pieces is
  // still found, and a prompt already answered is not matched again.
  const auto at = text_.find(needle, consumed_);
  if (at == std::string::npos) return false;
  consumed_ = at + needle.size();
  return true;
}

std::string LineText::field(std::string_view label) const {
  // The last occurrence counts, so a redrawn screen yields its newest value.
  const auto at = text_.rfind(label);
  if (at == std::string::npos) return {};
  const auto start = at + label.size();
  // Without a newline yet, find returns npos and the huge count is cut to the end of the text. The
  // value may then still be incomplete, so call this after something drawn later has arrived.
  std::string value = text_.substr(start, text_.find('\n', start) - start);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

std::string LineText::tail(int count) const {
  std::vector<std::string_view> lines;
  std::string_view rest = text_;
  while (!rest.empty()) {
    const auto end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    // The last line may have no newline; the inner min keeps the removal within what is left.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.find_first_not_of(' ') != std::string_view::npos) lines.push_back(line);
  }
  // A row drawn over and over (a progress display) reads better with its
  // runs of blanks shortened.
  const auto shortened = [](std::string_view line) {
    std::string text;
    for (const char c : line) {
      // At most two blanks in a row survive: "45%" and "done" five blanks apart end up two apart.
      if (c != ' ' || text.size() < 2 || text[text.size() - 1] != ' ' || text[text.size() - 2] != ' ') text += c;
    }
    return text;
  };
  std::string text;
  // The comparison comes first because the sizes are unsigned: 12 lines with a count of 8 start at
  // 4, but 5 lines would wrap below zero and start at 0 instead.
  const auto first = lines.size() > static_cast<std::size_t>(count) ? lines.size() - count : 0;
  for (auto i = first; i < lines.size(); ++i) text += "  | " + machine::Cp437ToUtf8(shortened(lines[i])) + "\n";
  return text.empty() ? "  (nothing)\n" : text;
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The steady clock keeps a change of the system time from stretching or cutting a wait.
class Deadline {
 public:
  explicit Deadline(int seconds) : end_(Clock::now() + std::chrono::seconds(seconds)) {}
  bool passed() const { return Clock::now() >= end_; }
  // For poll: what is left, at most `cap_ms`.
  int left_ms(int cap_ms) const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    // Never negative, since poll would take that as waiting forever: with a cap of 1000, 2500 ms
    // left gives 1000 and 30 ms overdue gives 0.
    return static_cast<int>(std::clamp<long long>(left, 0, cap_ms));
  }

 private:
  Clock::time_point end_;
};

bool same_ignoring_case(std::string_view a, std::string_view b) {
  // The size check must come first, as std::equal reads as many characters from b as a has. The
  // casts keep bytes above 0x7F from reaching tolower as negative values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Checks a child without waiting; its exit status once it has ended.
std::optional<int> ended(pid_t pid) {
  // WNOHANG makes waitpid return 0 while the child runs, which ends as nullopt. A hit reaps the
  // child, so asking again for the same pid would give the 1 below; callers keep the first answer.
  int status = 0;
  pid_t done;
  while ((done = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (done == pid) return ExitStatus(status);
  if (done < 0) return 1;  // not ours any more: nothing to wait for
  return std::nullopt;
}

// The door on its line, ended and reaped on every way out.
class Call {
 public:
  explicit Call(const AutoCall& call) : call_(call), pty_(StartOnPty(call.door)) {}
  ~Call() {
    if (pty_.master >= 0) close(pty_.master);  // the hang-up
    // A stored status means the child is already reaped, and its pid may belong to another process
    // by now.
    if (status_) return;
    // A door that sees the hang-up ends by itself; one that does not is killed.
    const Deadline grace(5);
    while (!(status_ = ended(pty_.pid)) && !grace.passed()) poll(nullptr, 0, 20);
    if (!status_) {
      // The minus sign addresses the process group. StartOnPty made the child a session leader, so
      // its group has the number of its pid and programs it started there are killed too.
      kill(-pty_.pid, SIGKILL);
      waitpid(pty_.pid, nullptr, 0);
    }
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // Reads the line until `text` has arrived; throws when the door ends or
  // the time is up first, or when a `failure` text shows instead.
  void await(std::string_view text, std::string_view what, std::string_view failure = {}) {
    const Deadline deadline(call_.timeout_s);
    // Text that has arrived is looked at before the failure text and the clock, so a prompt
    // received in time is accepted even if the deadline has passed since.
    while (!line_.consume(text)) {
      if (!failure.empty() && line_.text().find(failure) != std::string::npos) {
        throw std::runtime_error("the door showed \"" + std::string(failure) + "\" instead of " +
                                 std::string(what) + "; the line showed last:\n" + line_.tail(8));
      }
      if (deadline.passed()) {
        throw std::runtime_error(std::string(what) + " did not come within " + std::to_string(call_.timeout_s) +
                                 " s; the line showed last:\n" + line_.tail(8));
      }
      if (!read_line(deadline.left_ms(1000))) {
        const auto status = await_exit_briefly();
        throw std::runtime_error("the door ended (" + describe_status(status) + ") before " + std::string(what) +
                                 "; the line showed last:\n" + line_.tail(8));
      }
    }
  }

  void send(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t n = write(pty_.master, keys.data(), keys.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error(std::string("the line is gone: ") + std::strerror(errno));
      // A write may take only part of the keys; the rest goes out in the next round.
      keys.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // rz on this end of the line, in `directory`, until it ends. Its messages
  // are kept for a failure's report.
  void receive(const fs::path& directory) {
    int messages[2];
    // Both ends close on exec; the copy that dup2 puts on descriptor 2 does not inherit that flag,
    // so rz keeps just that one.
    if (pipe2(messages, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
      // rz talks to the line directly, so the parent must not read the master until rz has ended
      // or it would take bytes of the transfer.
      dup2(pty_.master, 0);
      dup2(pty_.master, 1);
      dup2(messages[1], 2);
      // _exit leaves without running the parent's exit handlers or flushing its copied stream
      // buffers.
      if (chdir(directory.c_str()) != 0) _exit(126);
      execlp("rz", "rz", "-y", static_cast<char*>(nullptr));
      const std::string message = std::string("rz: ") + std::strerror(errno) + " (is lrzsz installed?)\n";
      [[maybe_unused]] const auto written = write(2, message.data(), message.size());
      _exit(127);
    }
    // With the parent's copy of the write end closed, read can report the end of the messages.
    close(messages[1]);
    LineText said;
    const Deadline deadline(call_.timeout_s);
    std::optional<int> status;
    while (!(status = ended(pid))) {
      if (deadline.passed()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(messages[0]);
        throw std::runtime_error("rz did not finish within " + std::to_string(call_.timeout_s) + " s; it said:\n" +
                                 said.tail(6));
      }
      pollfd fd{messages[0], POLLIN, 0};
      if (poll(&fd, 1, deadline.left_ms(20)) > 0) {
        char buffer[1024];
        const ssize_t n = read(messages[0], buffer, sizeof buffer);
        if (n > 0) said.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        // A closed pipe makes poll return at once each time; this pause keeps the loop from
        // spinning.
        if (n == 0) poll(nullptr, 0, deadline.left_ms(20));  // closed: only the exit is left to see
      }
    }
    // Messages written just before the exit can still be in the pipe, such as the one for a
    // missing rz.
    char buffer[1024];
    ssize_t n;
    while ((n = read(messages[0], buffer, sizeof buffer)) > 0) said.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    close(messages[0]);
    if (*status != 0) {
      throw std::runtime_error("rz failed (" + describe_status(*status) + "); it said:\n" + said.tail(6));
    }
  }

  // Reads the line (the door's last screens) until the door has ended.
  int await_exit() {
    const Deadline deadline(call_.timeout_s);
    while (!(status_ = ended(pty_.pid))) {
      if (deadline.passed()) {
        throw std::runtime_error("the door did not end within " + std::to_string(call_.timeout_s) +
                                 " s; the line showed last:\n" + line_.tail(8));
      }
      // Reading goes on because a door blocked on a full line could not end. Once the line is
      // closed, read_line returns immediately and the short pause takes its place.
      if (!read_line(deadline.left_ms(100))) poll(nullptr, 0, deadline.left_ms(20));
    }
    return *status_;
  }

  const LineText& line() const { return line_; }

 private:
  // Waits up to `timeout_ms` for bytes and takes what came; false once every
  // holder of the line's other end has closed it.
  bool read_line(int timeout_ms) {
    if (line_closed_) return false;
    pollfd fd{pty_.master, POLLIN, 0};
    // A timeout or an interrupted poll counts as a line still open; the caller checks its own
    // deadline.
    if (poll(&fd, 1, timeout_ms) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(pty_.master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
      line_closed_ = true;
      return false;
    }
    line_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    return true;
  }

  int await_exit_briefly() {
    const Deadline deadline(5);
    while (!(status_ = ended(pty_.pid)) && !deadline.passed()) poll(nullptr, 0, 20);
    // -1 stands for a door still running after the five seconds, and describe_status puts it that
    // way.
    return status_.value_or(-1);
  }

  static std::string describe_status(int status) {
    if (status < 0) return "still running";
    return "exit status " + std::to_string(status);
  }

  // Held by reference: the AutoCall has to outlive this object.
  const AutoCall& call_;
  PtyCall pty_;
  LineText line_;
  bool line_closed_ = false;
  std::optional<int> status_;
};

std::optional<fs::path> find_ignoring_case(const fs::path& directory, std::string_view name) {
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.is_regular_file() && same_ignoring_case(entry.path().filename().string(), name)) return entry.path();
  }
  return std::nullopt;
}

}  // namespace

AutoCallResult CallAutomatic(const AutoCall& call, std::ostream& progress) {
  // Has to exist before receive, whose child changes into it.
  fs::create_directories(call.receive_dir);
  AutoCallResult result;
  Call line(call);
  progress << "caller: dialled in; waiting for the packet request" << std::endl;
  line.await("Days to scan back:", "the packet request (\"Days to scan back:\")");
  progress << "caller: \"Days to scan back:\" - Enter (the proposed days)" << std::endl;
  line.send("\r");
  line.await("] when ready...", "the download prompt (\"press [ENTER] when ready...\")",
             "The compression utility had a problem!");
  // Both values are read only after the download prompt has been consumed, and before Enter lets
  // the transfer start.
  result.shown_name = line.line().field("File name: ");
  result.shown_size = line.line().field("File size: ");
  if (result.shown_name.empty()) throw std::runtime_error("the download prompt shows no file name");
  progress << "caller: the door offers " << result.shown_name << ", " << result.shown_size
           << " bytes - Enter, and rz receives it into " << call.receive_dir.string() << std::endl;
  line.send("\r");
  line.receive(call.receive_dir);
  // The name on disk may differ in case from the one shown, so the real path is looked up.
  const auto packet = find_ignoring_case(call.receive_dir, result.shown_name);
  if (!packet) {
    throw std::runtime_error("rz ended, but " + call.receive_dir.string() + " holds no " + result.shown_name);
  }
  result.packet = *packet;
  // Comes after rz has ended, since this reads the same line.
  result.door_status = line.await_exit();
  progress << "caller: received " << result.packet.string() << " (" << fs::file_size(result.packet)
           << " bytes); the door ended with exit status " << result.door_status << std::endl;
  return result;
}

int CallAutoCommand(std::span<char*> words) {
  if (words.empty()) throw std::invalid_argument("missing directory");
  AutoCall call;
  call.receive_dir = words[0];
  std::size_t i = 1;
  // For "in --timeout 30 -- door /A" the loop stores 30, steps over "--" and stops at index 4,
  // leaving "door /A" as the command. A first word that is no option also starts the command.
  for (; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word != "--timeout" || i + 1 == words.size()) break;
    call.timeout_s = std::stoi(words[++i]);
    if (call.timeout_s <= 0) throw std::invalid_argument("--timeout needs a number of seconds above 0");
  }
  call.door.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  if (call.door.empty()) throw std::invalid_argument("no door command after --");
  const auto result = CallAutomatic(call, std::cout);
  if (result.door_status != 0) {
    std::cerr << "sample_bbs call-auto: the door ended with exit status " << result.door_status << "\n";
    return 1;
  }
  return 0;
}

}  // namespace sample_bbs
