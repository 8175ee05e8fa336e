#include "machine/machine.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "machine/line/coded_line.h"
#include "machine/line/host_line.h"
#include "machine/line/setting.h"
#include "machine/line_descriptors.h"
#include "machine/process/command.h"
#include "machine/process/command_relay.h"

namespace machine {
namespace {

// A console that keeps reporting function keys must not keep read_key busy.
constexpr int kFunctionKeysPerRead = 64;

#ifdef POLLRDHUP
constexpr short kLineClosed = POLLRDHUP | POLLHUP;
#else
constexpr short kLineClosed = POLLHUP;
#endif

constexpr auto kQuietLine = std::chrono::milliseconds(500);
// How long a caller's terminal has to answer whether it is UTF-8.
constexpr int kProbeWaitMs = 500;
constexpr auto kQuietWaitLimit = std::chrono::seconds(3);

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

template <typename Action>
void EvenIfItFails(Action action) {
  try {
    action();
  } catch (...) {
  }
}

}  // namespace

Machine::Machine(const MachineSettings& settings)
    : given_(GivenDescriptors::now()),
      reservation_(std::make_unique<GivenDescriptors::Reservation>(*given_)),
      drives_storage_(settings.drives),
      dos_(settings.drives),
      idle_limit_(settings.idle_limit) {
  ports_.set_hang_up_check([this] { return hang_up_.hung_up(); });
  open_ports(settings.com_lines);
  try {
    console_ = settings.console == "none" ? make_null_console() : make_terminal_console(settings.console);
  } catch (const std::invalid_argument& failure) {
    throw std::invalid_argument("QUIV_CONSOLE=" + settings.console + ": " + failure.what());
  }
  com_lines_named_ = settings.com_lines_named;
  console_named_ = settings.console_named;
  for (std::size_t i = 0; i < com_lines_.size(); ++i) {
    if (com_lines_named_[i]) com_lines_[i] = settings.com_lines[i];
  }
  reservation_.reset();
}

Machine::Machine(DriveTable drives, std::unique_ptr<Console> console)
    : drives_storage_(drives), dos_(std::move(drives)), console_(std::move(console)) {
  ports_.set_hang_up_check([this] { return hang_up_.hung_up(); });
  if (!console_) console_ = make_null_console();
}

Machine::~Machine() { shut_down(); }

void Machine::open_ports(const std::array<std::string, 4>& com_lines) {
  for (std::size_t i = 0; i < com_lines.size(); ++i) {
    // The line DOOR32.SYS names is put in place once the file is read.
    if (com_lines[i].empty() || parse_line_setting(com_lines[i]).line == kDoor32Line) continue;
    const int number = static_cast<int>(i) + 1;
    try {
      ports_.attach(number, open_line(com_lines[i]));
    } catch (const std::invalid_argument& failure) {
      throw std::invalid_argument("QUIV_COM" + std::to_string(number) + "=" + com_lines[i] + ": " +
                                  failure.what());
    }
  }
}

void Machine::attach_line(int number, const std::string& setting) {
  ports_.attach(number, open_line(setting));
}

bool Machine::com_line_named(int number) const {
  return number >= 1 && number <= 4 && com_lines_named_[static_cast<std::size_t>(number - 1)];
}

bool Machine::any_com_line_named() const {
  return std::find(com_lines_named_.begin(), com_lines_named_.end(), true) != com_lines_named_.end();
}

std::string Machine::com_line_setting(int number) const {
  return com_line_named(number) ? com_lines_[static_cast<std::size_t>(number - 1)] : std::string();
}

std::optional<mode_t> Machine::given_descriptor_type(int fd) const {
  if (given_) return given_->type_of(fd);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return std::nullopt;
  return info.st_mode & S_IFMT;
}

Uart* Machine::com_uart(int number) {
  if (number < 1 || number > static_cast<int>(PortBus::kStandardBases.size())) return nullptr;
  return ports_.uart_at(PortBus::kStandardBases[static_cast<std::size_t>(number - 1)]);
}

std::optional<std::string> Machine::line_problem(int number) {
  Uart* uart = com_uart(number);
  if (uart == nullptr) return std::nullopt;  // nothing answers there: the UART check says so
  Line& line = uart->line();
  auto* coded = dynamic_cast<CodedLine*>(&line);
  auto* host = coded != nullptr ? &coded->host() : dynamic_cast<HostLine*>(&line);
  // A BBS that hands its callers over some other way leaves standard input
  // on /dev/null, which reads as a caller who has already gone.
  if (host != nullptr && host->input_fd() == STDIN_FILENO) {
    struct stat input {};
    struct stat null_device {};
    if (fstat(STDIN_FILENO, &input) == 0 && stat("/dev/null", &null_device) == 0 &&
        S_ISCHR(input.st_mode) && input.st_rdev == null_device.st_rdev) {
      return "standard input is /dev/null, not a caller";
    }
  }
  return std::nullopt;
}

std::optional<std::string> Machine::console_for_local_call() {
  if (console_->has_keyboard()) return std::nullopt;
  if (console_named_) return std::string("QUIV_CONSOLE is none");
  if (!isatty(STDIN_FILENO)) return "standard input is no terminal, and QUIV_CONSOLE is not set";
  // The stdio line keeps the terminal's first modes and puts them back
  // after the console has gone, at the very end.
  const char* device = ttyname(STDIN_FILENO);
  try {
    console_ = make_terminal_console(device != nullptr ? device : "tty");
  } catch (const std::invalid_argument& failure) {
    return std::string("the terminal on standard input cannot be the console: ") + failure.what();
  }
  console_input_lost_ = false;
  return std::nullopt;
}

std::optional<bool> Machine::probe_terminal(int number) {
  Uart* uart = com_uart(number);
  auto* coded = uart != nullptr ? dynamic_cast<CodedLine*>(&uart->line()) : nullptr;
  if (coded == nullptr || !coded->asks_terminal()) return std::nullopt;
  ports_.flush_all();
  return coded->probe_terminal(kProbeWaitMs, hang_up_.wake_fd());
}

std::optional<PcKey> Machine::read_key() {
  for (int i = 0; i < kFunctionKeysPerRead; ++i) {
    std::optional<PcKey> key = console_->read_key();
    if (!key) return std::nullopt;
    if (key->function_key == 0) return key;
    // A trapped key: its handler runs now, between two steps of the door.
    if (function_key_handler_) function_key_handler_(key->function_key);
  }
  return std::nullopt;
}

void Machine::set_function_key_handler(std::function<void(int)> handler) {
  function_key_handler_ = std::move(handler);
}

void Machine::flush() {
  ports_.flush_all();
  console_->show(screen_);
}

void Machine::wait_for_input(std::uint16_t port_base, int timeout_ms) {
  flush();
  if (hung_up() || idle_call_ended_) return;
  int line_fd = -1;
  if (Uart* uart = port_base != 0 ? ports_.uart_at(port_base) : nullptr) {
    if (uart->holds_byte() || uart->line().holds_input() || !uart->carrier_present()) return;
    line_fd = uart->line().input_fd();
    if (line_fd < 0) return;
  }
  if (console_->has_keyboard() && console_->input_fd() < 0) return;
  wait_on(line_fd, timeout_ms);
}

void Machine::wait_on(int line_fd, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd fds[3];
    nfds_t count = 0;
    const int console_fd = console_input_lost_ ? -1 : console_->input_fd();
    if (console_fd >= 0) fds[count++] = {console_fd, POLLIN, 0};
    if (line_fd >= 0) fds[count++] = {line_fd, POLLIN, 0};
    fds[count++] = {hang_up_.wake_fd(), POLLIN, 0};
    const int wait_ms = timeout_ms < 0 ? -1 : MillisecondsLeft(deadline);
    const int ready = poll(fds, count, wait_ms);
    if (ready < 0 && errno == EINTR) {
      if (hung_up()) return;
      continue;
    }
    if (ready <= 0) return;
    // A console terminal that has gone away stays readable for ever; it
    // must not turn the wait into a busy loop.
    if (console_fd >= 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) console_input_lost_ = true;
    return;
  }
}

bool Machine::pause_for_key(int ms, std::uint16_t port_base) {
  flush();
  // A caller who has hung up ends the pause: no one is left to read the message.
  Uart* caller = port_base != 0 ? ports_.uart_at(port_base) : nullptr;
  const int caller_fd = caller != nullptr ? caller->line().input_fd() : -1;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (read_key()) return true;
    if (hung_up() || (caller != nullptr && !caller->carrier_present())) return false;
    const int left = MillisecondsLeft(deadline);
    if (left <= 0) return false;
    // Function keys may have changed the status bar.
    console_->show(screen_);
    if (caller_fd < 0) {
      wait_on(-1, left);
      continue;
    }
    // The caller's keys wait for later; only its end is looked for here.
    const int console_fd = console_input_lost_ ? -1 : console_->input_fd();
    pollfd fds[3] = {{caller_fd, kLineClosed, 0}, {hang_up_.wake_fd(), POLLIN, 0}, {console_fd, POLLIN, 0}};
    if (poll(fds, 3, left) > 0 && (fds[0].revents & (kLineClosed | POLLERR | POLLNVAL))) return false;
    if (console_fd >= 0 && (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL))) console_input_lost_ = true;
  }
}

CommandResult Machine::run_command(const ShellCommand& command) {
  ShellCommand withheld = command;
  const std::vector<int> line_fds = LineDescriptors(ports_);
  withheld.withheld.insert(withheld.withheld.end(), line_fds.begin(), line_fds.end());
  withheld.own_session = LineIsControllingTerminal(line_fds);
  return run_on(withheld, nullptr);
}

CommandResult Machine::run_transfer(const ShellCommand& command, int com_port) {
  Uart* uart = com_uart(com_port);
  if (uart == nullptr) return run_command(command);
  auto* relayed_line = dynamic_cast<CodedLine*>(&uart->line());
  ShellCommand transfer = command;
  if (relayed_line != nullptr) {
    // The program speaks through the relay's pipes only: a standard error
    // that is the line (inetd's) would put its words raw on the wire.
    const std::vector<int> line_fds = LineDescriptors(ports_);
    transfer.withheld.insert(transfer.withheld.end(), line_fds.begin(), line_fds.end());
  }
  const CommandResult result = run_on(transfer, relayed_line);
  drop_until_quiet(*uart);
  return result;
}

CommandResult Machine::run_on(const ShellCommand& command, CodedLine* relayed_line) {
  flush();
  console_->suspend();
  CommandResult result;
  try {
    result = relayed_line != nullptr ? relay_command(command, *relayed_line)
                                     : run_shell_command(command);
  } catch (...) {
    console_->resume(screen_);
    throw;
  }
  console_->resume(screen_);
  return result;
}

void Machine::drop_until_quiet(Uart& uart) {
  Line& line = uart.line();
  // Counted from the command's end: its last bytes may still be on the way
  // back. A caller that never stops sending still gets the menu at the limit.
  const Clock::time_point limit = Clock::now() + kQuietWaitLimit;
  Clock::time_point quiet_from = Clock::now();
  while (!hung_up() && uart.carrier_present() && Clock::now() < limit) {
    if (line.read_byte() >= 0) {
      quiet_from = Clock::now();
      continue;
    }
    const Clock::time_point until = std::min(limit, quiet_from + kQuietLine);
    const int wait_ms = MillisecondsLeft(until);
    if (wait_ms <= 0 || line.input_fd() < 0) return;
    pollfd fds[2] = {{line.input_fd(), POLLIN, 0}, {hang_up_.wake_fd(), POLLIN, 0}};
    poll(fds, 2, wait_ms);
  }
}

void Machine::beep() { console_->beep(); }

void Machine::report_line(std::string_view line) {
  screen_.print(line);
  screen_.new_line();
  console_->report_line(line);
  flush();
}

bool Machine::hung_up() const { return hang_up_.hung_up(); }

void Machine::end_idle_call() {
  idle_call_ended_ = true;
  ports_.force_carrier_lost_all();
}

bool Machine::keyboard_present() const { return console_->has_keyboard() && !console_input_lost_; }

void Machine::shut_down() {
  if (shut_down_) return;
  shut_down_ = true;
  EvenIfItFails([this] { flush(); });
  EvenIfItFails([this] { console_->close(); });
  EvenIfItFails([this] { ports_.restore_all(); });
}

}  // namespace machine
