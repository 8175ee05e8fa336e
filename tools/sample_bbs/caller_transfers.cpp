#include "tools/sample_bbs/caller_transfers.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace sample_bbs {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSenderHeader = "**\x18" "B00";
constexpr std::string_view kReceiverHeader = "**\x18" "B01";

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Runs argv in `directory` with standard input and output on `line` (-1:
// this terminal); its exit status. On the line the program sits on a socket
// relayed to it: lrzsz flushes its terminal as it ends, and on the pty that
// would throw away its last bytes before the door had read them.
int run_on(int line, const std::vector<std::string>& argv, const fs::path& directory) {
  int pair[2] = {-1, -1};
  if (line >= 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 127;
  const pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    if (line >= 0) {
      dup2(pair[1], 0);
      dup2(pair[1], 1);
    }
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> words;
    for (const auto& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execvp(words[0], words.data());
    const std::string message = argv[0] + ": " + std::strerror(errno) + "\r\n";
    [[maybe_unused]] const auto written = write(2, message.data(), message.size());
    _exit(127);
  }
  if (line >= 0) {
    close(pair[1]);
    // Both ways until the program has closed its end and said all it had.
    bool open = true;
    while (open) {
      pollfd fds[2] = {{pair[0], POLLIN, 0}, {line, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      char buffer[8192];
      if (fds[0].revents != 0) {
        const ssize_t n = read(pair[0], buffer, sizeof buffer);
        if (n <= 0) {
          open = n < 0 && errno == EINTR;
          continue;
        }
        write_all(line, buffer, static_cast<std::size_t>(n));
      }
      if (fds[1].revents != 0) {
        const ssize_t n = read(line, buffer, sizeof buffer);
        if (n > 0) write_all(pair[0], buffer, static_cast<std::size_t>(n));
        // The door's end closed (a pty then reads EIO): the transfer is over.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
      }
    }
    close(pair[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool is_tag_file(const fs::path& path) {
  std::string name = path.filename().string();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name.starts_with("QUIV") && name.ends_with(".NEW");
}

}  // namespace

ZmodemStart ZmodemWatch::feed(std::string_view bytes) {
  tail_.append(bytes);
  ZmodemStart found = ZmodemStart::kNone;
  const auto sender = tail_.find(kSenderHeader);
  const auto receiver = tail_.find(kReceiverHeader);
  if (sender != std::string::npos || receiver != std::string::npos) {
    found = sender < receiver ? ZmodemStart::kSender : ZmodemStart::kReceiver;
    tail_.clear();
    return found;
  }
  if (tail_.size() > kSenderHeader.size()) tail_.erase(0, tail_.size() - kSenderHeader.size());
  return found;
}

fs::path ReceiveOnLine(int line, const fs::path& directory) {
  fs::create_directories(directory);
  // rz keeps the sender's file time: what it received is the file that was
  // not there before, or not like this.
  auto listing = [&directory] {
    std::map<fs::path, std::pair<fs::file_time_type, std::uintmax_t>> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
      if (entry.is_regular_file() && !is_tag_file(entry.path())) {
        files[entry.path()] = {entry.last_write_time(), entry.file_size()};
      }
    }
    return files;
  };
  const auto before = listing();
  run_on(line, {"rz", "-q", "-y"}, directory);
  for (const auto& [path, stamp] : listing()) {
    const auto was = before.find(path);
    if (was == before.end() || was->second != stamp) return path;
  }
  return {};
}

void SendTagFilesOnLine(int line, const fs::path& directory) {
  std::vector<std::string> argv = {"sz", "-q"};
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    if (entry.is_regular_file() && is_tag_file(entry.path())) argv.push_back(entry.path().filename().string());
  }
  if (argv.size() == 2) {
    const std::string cancel(10, '\x18');
    [[maybe_unused]] const auto written = write(line, cancel.data(), cancel.size());
    return;
  }
  run_on(line, argv, directory);
}

int RunReader(const std::string& reader, const fs::path& packet) {
  return run_on(-1, {reader, packet.string()}, {});
}

}  // namespace sample_bbs
