/*
 * Runs a door program as a child process and plays the caller, the console and the parent shell
 * around it. The constructor sets up the caller's line and an optional console terminal, passes
 * both on through environment settings, and spawns the child in a session of its own. From then on
 * the door's output moves only when pump reads it into the byte logs, texts and emulated screens
 * held in Impl; the accessors, waits and sends all go through pump. The first collected exit
 * status is kept in Impl, so later calls reuse it. run_door is a separate one-shot path over plain
 * pipes that shares just the spawning and reading helpers.
 */
#include "tests/support/door_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "tests/support/pty.h"

extern char** environ;

namespace quiv_test {

const char* DoorBinary() { return QUIV_DOOR_BINARY; }
const char* ReaderBinary() { return QUIV_READER_BINARY; }

namespace {

using Clock = std::chrono::steady_clock;

// Takes its reason from errno, so it has to be called before anything else that could change it.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A child that ends early must not take the test down with it when the test
// writes to it (the children get the default disposition back).
void ignore_sigpipe() { signal(SIGPIPE, SIG_IGN); }

// The flag belongs to the open file description, so setting it on our end of a pipe, socket or
// terminal leaves the door's end blocking.
void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Clamped at zero because a negative timeout would make poll wait forever. Fractions are cut off,
// so 0.4 ms left counts as 0.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// The test's environment without the machine's settings, then `env`, then
// `unset` removed.
std::vector<std::string> build_environment(const std::map<std::string, std::string>& base_additions,
                                           const std::map<std::string, std::string>& env,
                                           const std::vector<std::string>& unset) {
  // A map keeps one value per name, so each later layer replaces the earlier one and `unset` has
  // the last word, even over the harness's own settings.
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    // rfind with position 0 can match only at the start, so this is a prefix test. Entries without
    // '=' are dropped.
    if (equals == std::string::npos || text.rfind("QUIV_", 0) == 0) continue;
    // Splits at the first '=' only: "A=b=c" gives the name A and the value "b=c".
    variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : base_additions) variables[name] = value;
  for (const auto& [name, value] : env) variables[name] = value;
  for (const auto& name : unset) variables.erase(name);
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

// What spawn needs to start one child. A descriptor of -1 leaves the child with the one it
// inherits. The descriptors stay the property of whoever fills this in, and spawn closes none of
// them in the parent.
struct SpawnSpec {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> environment;
  std::filesystem::path cwd;
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  std::string stdio_terminal;  // opened as the controlling terminal, on stdin and stdout
  int inherited_fd = -1;       // kept open across exec
  int inherited_as = -1;       // ... under this number (-1: its own)
};

// A listening socket on an ephemeral port of 127.0.0.1, its address in `address`.
int listen_on_loopback(sockaddr_in& address) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) fail("socket");
  // The port stays 0, so bind lets the kernel pick a free one; getsockname then writes the chosen
  // port back into `address` for the caller to use.
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fail("listen on 127.0.0.1");
  }
  return listener;
}

// A connected TCP pair on 127.0.0.1: [0] the caller's end, [1] the door's.
void tcp_pair(int pair[2]) {
  sockaddr_in address{};
  const int listener = listen_on_loopback(address);
  // One thread can do both ends: the kernel completes the connection into the listener's backlog,
  // so connect returns before accept4 is called.
  pair[0] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (pair[0] < 0 || connect(pair[0], reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    fail("connect to 127.0.0.1");
  }
  pair[1] = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (pair[1] < 0) fail("accept");
  close(listener);
}

// fork + exec in a new session; only async-signal-safe calls in the child.
pid_t spawn(const SpawnSpec& spec) {
  // The argument and environment arrays are built before fork, because allocating memory in the
  // child is not async-signal-safe. They point into the strings of `spec`, which must stay
  // unchanged until execve.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const auto& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : spec.environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::string cwd = spec.cwd.string();

  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid > 0) return pid;

  // Reports on descriptor 2 with bare write calls. _exit skips the exit handlers and buffered
  // streams copied from the test process; the parent sees exit status 127.
  auto die = [](const char* what) {
    const char* reason = std::strerror(errno);
    (void)!write(2, what, std::strlen(what));
    (void)!write(2, ": ", 2);
    (void)!write(2, reason, std::strlen(reason));
    (void)!write(2, "\n", 1);
    _exit(127);
  };
  // Blocked and ignored signals both survive execve, so the child would otherwise start with the
  // test's mask and its ignored SIGPIPE.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGPIPE, SIGCHLD}) signal(sig, SIG_DFL);
  // Comes first among the redirections, so that a failure in a later step is written to the
  // captured stderr.
  if (spec.stderr_fd >= 0) dup2(spec.stderr_fd, 2);
  // Makes the child leader of a new session and process group whose id is its pid. That is what
  // lets kill(-pid) reach its descendants, and only a session leader can take a controlling
  // terminal below.
  if (setsid() < 0) die("setsid");
  int in = spec.stdin_fd;
  int out = spec.stdout_fd;
  if (!spec.stdio_terminal.empty()) {
    const int terminal = open(spec.stdio_terminal.c_str(), O_RDWR);
    if (terminal < 0) die("open the terminal");
    ioctl(terminal, TIOCSCTTY, 0);
    in = out = terminal;
  }
  if (in >= 0) dup2(in, 0);
  if (out >= 0) dup2(out, 1);
  // dup2 gives the new number without the close-on-exec flag. With equal numbers dup2 would do
  // nothing and leave the flag set, so that case clears it directly. For example, 9 wanted as 5 is
  // duplicated and 9 closes at exec; 9 wanted as 9 just loses the flag.
  if (spec.inherited_as >= 0 && spec.inherited_fd >= 0 && spec.inherited_as != spec.inherited_fd) {
    if (dup2(spec.inherited_fd, spec.inherited_as) < 0) die("dup2");
  } else if (spec.inherited_fd >= 0) {
    fcntl(spec.inherited_fd, F_SETFD, 0);
  }
  // The directory changes before execve, so a relative program path is resolved against `cwd`, not
  // the test's directory. execve does not search PATH.
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) die("chdir");
  execve(spec.program.c_str(), argv.data(), envp.data());
  die("execve");
  return -1;
}

// Reads what is there without blocking; false at end of file.
bool read_into(int fd, std::string& sink, std::size_t& got) {
  // Appends to `sink` and adds to `got` without resetting either, so one count can cover several
  // descriptors. It loops until the descriptor is empty, so `fd` must be non-blocking or the last
  // read would hang.
  char buffer[8192];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      sink.append(buffer, static_cast<std::size_t>(n));
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // end of file, or EIO: the other side is gone
  }
}

// Follows the shell's convention: exit(3) gives 3, death by SIGKILL (9) gives 137, and a status
// that is neither gives -1.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

// State behind one running door. The caller's line is either caller_pty or caller_socket,
// depending on the chosen CallerLine, and -1 marks a descriptor that is closed or was never
// opened.
struct DoorProcess::Impl {
  std::unique_ptr<Pty> caller_pty;
  std::unique_ptr<Pty> console_pty;
  int caller_socket = -1;  // the test's end of the socket pair
  int child_socket = -1;   // the door's end, closed once it runs
  int stdout_fd = -1;
  int stderr_fd = -1;
  std::unique_ptr<VtermScreen> caller_screen;
  std::unique_ptr<TelnetPeer> telnet;
  std::unique_ptr<VtermScreen> console_screen;
  std::string caller_bytes;
  std::string console_bytes;
  std::string stdout_text;
  std::string stderr_text;
  // Once true, the pid has been collected and may be reused by the system, so it must no longer be
  // signalled or waited for.
  bool reaped = false;
  int exit_status = -1;

  int caller_fd() const {
    if (caller_pty) return caller_pty->master_fd();
    return caller_socket;
  }
  int console_fd() const { return console_pty ? console_pty->master_fd() : -1; }
};

DoorProcess::DoorProcess(DoorOptions options) : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
  ignore_sigpipe();
  impl_->caller_screen = std::make_unique<VtermScreen>(
      options_.utf8_caller ? ScreenMode::kUtf8Console : ScreenMode::kCp437Caller);
  if (options_.telnet_caller) impl_->telnet = std::make_unique<TelnetPeer>(options_.telnet_binary);
  std::map<std::string, std::string> settings;
  // The port number is part of the variable's name: com_port 2 gives QUIV_COM2.
  const std::string com = "QUIV_COM" + std::to_string(options_.com_port);
  SpawnSpec spec;
  spec.program = options_.program.empty() ? DoorBinary() : options_.program;
  spec.args = options_.args;
  spec.cwd = options_.cwd;

  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) fail("open /dev/null");
  int stdout_pipe[2] = {-1, -1};
  // Pipes are opened close-on-exec, so the door keeps only the copies that spawn places on its
  // standard descriptors.
  int stderr_pipe[2];
  if (pipe2(stderr_pipe, O_CLOEXEC) != 0) fail("pipe2");
  impl_->stderr_fd = stderr_pipe[0];
  spec.stderr_fd = stderr_pipe[1];

  int listener = -1;
  switch (options_.line) {
    case CallerLine::kPty:
    case CallerLine::kStdio:
      impl_->caller_pty = std::make_unique<Pty>();
      impl_->caller_pty->set_window_size(options_.caller_rows, options_.caller_cols);
      if (options_.raw_caller_line) impl_->caller_pty->set_raw();
      set_nonblocking(impl_->caller_pty->master_fd());
      if (options_.line == CallerLine::kPty) {
        settings[com] = impl_->caller_pty->slave_path() + options_.line_options;
      } else {
        // The door gets this terminal as its stdin and stdout. The port variable is set only when
        // there are line options to carry.
        spec.stdio_terminal = impl_->caller_pty->slave_path();
        if (!options_.line_options.empty()) settings[com] = "stdio" + options_.line_options;
      }
      break;
    case CallerLine::kSocket:
    case CallerLine::kTcp: {
      int pair[2];
      if (options_.line == CallerLine::kTcp) {
        tcp_pair(pair);
      } else if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        fail("socketpair");
      }
      impl_->caller_socket = pair[0];
      impl_->child_socket = pair[1];
      set_nonblocking(pair[0]);
      // The door finds its end of the socket by number: the requested socket_fd, or, if that is
      // negative, the number the socket already has. With pair[1] at 9 and socket_fd at -1 the
      // setting starts with "fd:9".
      spec.inherited_fd = pair[1];
      spec.inherited_as = options_.socket_fd;
      settings[com] = "fd:" + std::to_string(options_.socket_fd >= 0 ? options_.socket_fd : pair[1]) +
                      options_.line_options;
      break;
    }
    case CallerLine::kConnect: {
      sockaddr_in address{};
      listener = listen_on_loopback(address);
      // The listener is already open when the door starts, so its connection cannot arrive too
      // early. The port is stored in network byte order and is converted for the text.
      settings[com] = "connect:127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + options_.line_options;
      break;
    }
  }
  // With kStdio the terminal carries stdout, so there is no pipe; stdout_fd stays -1, stdout_text
  // stays empty and the output counts as caller bytes.
  if (options_.line != CallerLine::kStdio) {
    if (pipe2(stdout_pipe, O_CLOEXEC) != 0) fail("pipe2");
    impl_->stdout_fd = stdout_pipe[0];
    spec.stdin_fd = null_fd;
    spec.stdout_fd = stdout_pipe[1];
  }

  if (options_.console == ConsoleKind::kPty) {
    impl_->console_pty = std::make_unique<Pty>();
    set_nonblocking(impl_->console_pty->master_fd());
    impl_->console_screen = std::make_unique<VtermScreen>(ScreenMode::kUtf8Console);
    settings["QUIV_CONSOLE"] = impl_->console_pty->slave_path();
    settings["TERM"] = "xterm-256color";
    settings["LC_ALL"] = "C.UTF-8";
  } else {
    settings["QUIV_CONSOLE"] = "none";
  }
  // Comes after the line and console are set up, since it copies `settings`. The test's own env
  // and unset are applied on top and can override what was chosen here.
  spec.environment = build_environment(settings, options_.env, options_.unset);

  pid_ = spawn(spec);
  if (listener >= 0) {
    // The door connects at start; one that stops first never does.
    pollfd p{listener, POLLIN, 0};
    // If nothing connects within the default timeout, caller_socket stays -1 and construction
    // still succeeds; send_caller then throws.
    if (poll(&p, 1, kDefaultTimeoutMs) > 0) impl_->caller_socket = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    if (impl_->caller_socket >= 0) set_nonblocking(impl_->caller_socket);
  }
  close(null_fd);
  // The parent must drop its copies of the door's ends. While it held a write end or the door's
  // socket open, reading the other end would never report end of file.
  close(stderr_pipe[1]);
  if (stdout_pipe[1] >= 0) close(stdout_pipe[1]);
  if (impl_->child_socket >= 0) {
    close(impl_->child_socket);
    impl_->child_socket = -1;
  }
  set_nonblocking(impl_->stderr_fd);
  if (impl_->stdout_fd >= 0) set_nonblocking(impl_->stdout_fd);
}

DoorProcess::~DoorProcess() {
  // Kills a door that is still uncollected and then waits for it, so that no process or zombie
  // outlives the object. The wait is repeated when a signal interrupts it.
  if (pid_ > 0 && !impl_->reaped) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (int fd : {impl_->caller_socket, impl_->stdout_fd, impl_->stderr_fd}) {
    if (fd >= 0) close(fd);
  }
}

std::string DoorProcess::caller_device() const {
  return impl_->caller_pty ? impl_->caller_pty->slave_path() : std::string();
}

int DoorProcess::caller_fd() const { return impl_->caller_fd(); }

std::string DoorProcess::console_device() const {
  return impl_->console_pty ? impl_->console_pty->slave_path() : std::string();
}

// Waits up to timeout_ms for the first output, then keeps taking what is ready without waiting
// again. pump(0) therefore collects just what has already arrived.
void DoorProcess::pump(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  bool waited = false;
  while (true) {
    pollfd fds[4];
    // Each poll entry remembers the variable its descriptor came from, which tells the streams
    // apart after poll. For the two pipes that is the Impl field itself, so it can be set to -1 in
    // place.
    int* owners[4];
    int count = 0;
    auto add = [&](int& fd) {
      if (fd < 0) return;
      fds[count] = {fd, POLLIN, 0};
      owners[count++] = &fd;
    };
    // These are local copies, serving mainly as identities for `owners`. Closing the caller's
    // socket therefore has to update impl_->caller_socket separately.
    int caller = impl_->caller_fd();
    int console = impl_->console_fd();
    add(caller);
    add(console);
    add(impl_->stdout_fd);
    add(impl_->stderr_fd);
    if (count == 0) return;
    const int wait_ms = waited ? 0 : remaining_ms(deadline);
    const int ready = poll(fds, static_cast<nfds_t>(count), wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    std::size_t got = 0;
    for (int i = 0; i < count; ++i) {
      // Tests for any event, not just POLLIN, because a hang-up can be reported alone and must
      // still lead to a read that finds the end.
      if (fds[i].revents == 0) continue;
      std::string chunk;
      const bool open = read_into(fds[i].fd, chunk, got);
      if (owners[i] == &caller) {
        if (impl_->telnet) {
          // The log and the screen get what the peer's decode returns, not the raw line. Its
          // answers are written directly, since send_caller would pass them through encode.
          chunk = impl_->telnet->decode(chunk);
          const std::string answers = impl_->telnet->take_outgoing();
          if (!answers.empty() && write(caller, answers.data(), answers.size()) < 0) {
            // a closed line takes no answers
          }
        }
        impl_->caller_bytes += chunk;
        impl_->caller_screen->feed(chunk);
        // A PC caller's terminal answers nothing; a modern one its cursor reports.
        const std::string answers = impl_->caller_screen->take_answers();
        // The answers are taken from the screen either way and dropped if the caller is not an
        // answering one. Sending happens before the socket is closed below, as send_caller throws
        // without a descriptor.
        if (options_.answering_caller && !answers.empty()) send_caller(answers);
        if (!open && impl_->caller_socket >= 0) {
          close(impl_->caller_socket);
          impl_->caller_socket = -1;
        }
      } else if (owners[i] == &console) {
        impl_->console_bytes += chunk;
        impl_->console_screen->feed(chunk);
        const std::string answers = impl_->console_screen->take_answers();
        if (!answers.empty()) send_console(answers);
      } else {
        (owners[i] == &impl_->stdout_fd ? impl_->stdout_text : impl_->stderr_text) += chunk;
        if (!open) {
          close(*owners[i]);
          *owners[i] = -1;
        }
      }
    }
    // Having waited once, take what else is there now, then return.
    waited = true;
    // A terminal whose other side is gone stays in the poll list and keeps reporting a hang-up
    // with no bytes. Without this return the loop would spin on it.
    if (got == 0) return;
  }
}

// The accessors pump first, so the result includes everything that has arrived. The reference
// points at live state, which later pumps change.
VtermScreen& DoorProcess::caller_screen() {
  pump(0);
  return *impl_->caller_screen;
}

VtermScreen& DoorProcess::console_screen() {
  if (!impl_->console_screen) throw std::logic_error("the door runs without a console");
  pump(0);
  return *impl_->console_screen;
}

const std::string& DoorProcess::caller_bytes() {
  pump(0);
  return impl_->caller_bytes;
}

const std::string& DoorProcess::console_bytes() {
  pump(0);
  return impl_->console_bytes;
}

void DoorProcess::clear_caller_bytes() {
  // Pumping first makes sure that output already waiting is discarded too and does not turn up in
  // the log afterwards. The screen keeps its contents.
  pump(0);
  impl_->caller_bytes.clear();
}

namespace {

// Writes everything, reading the door's output meanwhile so that neither
// side can block the other for good.
void write_all(DoorProcess& door, int fd, std::string_view bytes) {
  // One deadline covers the whole text, but it is checked only when the line takes nothing more;
  // `fd` must be non-blocking for that case to be noticed.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kDefaultTimeoutMs);
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) fail("write to the door");
    if (Clock::now() > deadline) throw std::runtime_error("the door reads nothing: write timed out");
    // Waits at most 10 ms for room and then pumps, because the door may itself be stuck writing
    // output and not reading until that is taken.
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, 10);
    door.pump(0);
  }
}

}  // namespace

void DoorProcess::send_caller(std::string_view bytes) {
  const int fd = impl_->caller_fd();
  if (fd < 0) throw std::logic_error("the caller has hung up");
  if (impl_->telnet) {
    write_all(*this, fd, impl_->telnet->encode(bytes));
  } else {
    write_all(*this, fd, bytes);
  }
}

// Null unless the door was started with telnet_caller. The object stays owned by this process.
TelnetPeer* DoorProcess::caller_telnet() {
  return impl_->telnet.get();
}

void DoorProcess::send_console(std::string_view bytes) {
  const int fd = impl_->console_fd();
  if (fd < 0) throw std::logic_error("the door runs without a console");
  write_all(*this, fd, bytes);
}

// Goes through caller_screen() so that pending output is fed to the screen before it is asked for
// the key's bytes.
void DoorProcess::send_caller_key(Key key) { send_caller(caller_screen().key_bytes(key)); }

void DoorProcess::send_console_key(Key key) { send_console(console_screen().key_bytes(key)); }

bool DoorProcess::wait_caller_text(std::string_view cp437, int timeout_ms) {
  // Looks at the screen directly, since wait_until has just pumped before each test.
  return wait_until([&] { return impl_->caller_screen->contains(cp437); }, timeout_ms);
}

bool DoorProcess::wait_console_text(std::string_view cp437, int timeout_ms) {
  if (!impl_->console_screen) throw std::logic_error("the door runs without a console");
  return wait_until([&] { return impl_->console_screen->contains(cp437); }, timeout_ms);
}

bool DoorProcess::wait_until(const std::function<bool()>& predicate, int timeout_ms) {
  // The predicate is tested at least once, even with a timeout of 0. Waits are cut into slices of
  // at most 20 ms because a condition such as the door's exit can come true without any output to
  // wake poll.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    pump(0);
    if (predicate()) return true;
    const int left = remaining_ms(deadline);
    if (left == 0) return false;
    pump(std::min(left, 20));
  }
}

void DoorProcess::hang_up() {
  // Collects what the door has sent so far, which could not be read once the line is closed.
  pump(0);
  if (impl_->caller_pty) impl_->caller_pty->close_master();
  if (impl_->caller_socket >= 0) {
    close(impl_->caller_socket);
    impl_->caller_socket = -1;
  }
}

void DoorProcess::signal(int signal_number) {
  if (pid_ <= 0 || impl_->reaped) return;
  // The group signal reaches the door's children as well. It fails if the child has not yet called
  // setsid, as no such group exists then, so the pid alone is the fallback.
  if (kill(-pid_, signal_number) != 0) kill(pid_, signal_number);
}

bool DoorProcess::running() {
  if (impl_->reaped) return false;
  int status = 0;
  // waitpid hands out an exit status only once, so it is stored here for wait_exit, and `reaped`
  // keeps the pid from being asked again.
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    impl_->reaped = true;
    impl_->exit_status = decode_status(status);
    return false;
  }
  return true;
}

int DoorProcess::wait_exit(int timeout_ms) {
  // Waiting through wait_until keeps the output drained, so a door with a full pipe can still
  // reach its end. If time runs out it is killed and the result is -1, not 137.
  const bool ended = wait_until([&] { return !running(); }, timeout_ms);
  if (!ended) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    impl_->reaped = true;
    impl_->exit_status = -1;
  }
  // What the door wrote before it ended is all in the kernel's buffers now.
  for (int pass = 0; pass < 1000; ++pass) {
    // The total size of the four logs shows whether a pass brought anything; the first pass that
    // adds nothing ends the loop. The limit of 1000 passes stops it even if a surviving descendant
    // keeps writing.
    const std::size_t before = impl_->caller_bytes.size() + impl_->console_bytes.size() +
                               impl_->stdout_text.size() + impl_->stderr_text.size();
    pump(0);
    const std::size_t after = impl_->caller_bytes.size() + impl_->console_bytes.size() +
                              impl_->stdout_text.size() + impl_->stderr_text.size();
    if (after == before) break;
  }
  return impl_->exit_status;
}

const std::string& DoorProcess::stderr_text() {
  pump(0);
  return impl_->stderr_text;
}

void DoorProcess::set_caller_window_size(int rows, int cols) {
  if (!impl_->caller_pty) throw std::logic_error("no caller terminal");
  impl_->caller_pty->set_window_size(rows, cols);
}

const std::string& DoorProcess::stdout_text() {
  pump(0);
  return impl_->stdout_text;
}

RunResult run_door(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                   const std::filesystem::path& cwd, int timeout_ms, const std::string& stdin_bytes,
                   const std::string& program) {
  ignore_sigpipe();
  SpawnSpec spec;
  spec.program = program.empty() ? DoorBinary() : program;
  spec.args = args;
  spec.cwd = cwd;
  // The console setting is only a default here: `env` is applied after it and can replace it.
  spec.environment = build_environment({{"QUIV_CONSOLE", "none"}}, env, {});
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) fail("pipe2");
  spec.stdin_fd = in[0];
  spec.stdout_fd = out[1];
  spec.stderr_fd = err[1];
  const pid_t pid = spawn(spec);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  int stdin_fd = in[1];
  for (int fd : {stdin_fd, out[0], err[0]}) set_nonblocking(fd);

  RunResult result;
  std::string_view pending = stdin_bytes;
  // With nothing to send, stdin is closed at once, so a program that reads it gets end of file and
  // does not wait.
  if (pending.empty()) {
    close(stdin_fd);
    stdin_fd = -1;
  }
  int fds_open[2] = {out[0], err[0]};
  std::string* sinks[2] = {&result.stdout_text, &result.stderr_text};
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  bool reaped = false;
  while (true) {
    if (!reaped && waitpid(pid, &status, WNOHANG) == pid) reaped = true;
    // Normally finishes only when the child is collected and both outputs have ended, so text
    // written just before the exit is kept.
    if (reaped && fds_open[0] < 0 && fds_open[1] < 0) break;
    if (Clock::now() > deadline) {
      if (!reaped) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        reaped = true;
        result.timed_out = true;
      }
      break;
    }
    pollfd fds[3];
    int count = 0;
    for (int fd : fds_open) {
      if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
    }
    if (stdin_fd >= 0) fds[count++] = {stdin_fd, POLLOUT, 0};
    // The 20 ms limit lets the loop notice an exit or the deadline while no descriptor has any
    // news.
    poll(fds, static_cast<nfds_t>(count), 20);
    for (int i = 0; i < 2; ++i) {
      if (fds_open[i] < 0) continue;
      std::size_t got = 0;
      if (!read_into(fds_open[i], *sinks[i], got)) {
        close(fds_open[i]);
        fds_open[i] = -1;
      }
    }
    if (stdin_fd >= 0) {
      const ssize_t n = write(stdin_fd, pending.data(), pending.size());
      if (n > 0) pending.remove_prefix(static_cast<std::size_t>(n));
      // Closing stdin tells the program that its input is complete. It also happens on errors such
      // as EPIPE, when the program stopped reading, and the rest is dropped; a full pipe or an
      // interrupted call is retried on the next round.
      if (pending.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        close(stdin_fd);
        stdin_fd = -1;
      }
    }
    // A grandchild that keeps the pipes open must not hold us past the end.
    if (reaped && (fds_open[0] >= 0 || fds_open[1] >= 0)) {
      // Takes what is already in each pipe and closes it, so the next round finds the child
      // collected and both outputs closed, and ends.
      for (int i = 0; i < 2; ++i) {
        if (fds_open[i] < 0) continue;
        std::size_t got = 0;
        read_into(fds_open[i], *sinks[i], got);
        close(fds_open[i]);
        fds_open[i] = -1;
      }
    }
  }
  for (int fd : {stdin_fd, fds_open[0], fds_open[1]}) {
    if (fd >= 0) close(fd);
  }
  // A program killed at the deadline reports -1, which timed_out tells apart from an ordinary
  // result.
  result.exit_code = result.timed_out ? -1 : decode_status(status);
  return result;
}

}  // namespace quiv_test
