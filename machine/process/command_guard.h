#pragma once
// A small process of the door's own beside each command, in a session of its
// own, that outlives the door: when the door ends without having ended the
// command's process group (SIGKILL, say), the guard ends the group as a
// hang-up would (SIGHUP, SIGTERM after 2 s, SIGKILL after 5 s), so that no
// command keeps running with the caller's line open. It holds nothing of the
// door's but its end of a socket pair and the directory it watches.
//
// With a write limit it also watches a directory: once the files in it
// (counted to a depth of a few directories) reach a size, it ends the group
// the same way.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace machine {

// A bound on what a command writes: no file past `bytes` (RLIMIT_FSIZE), and
// `directory` (a host path) not grown by `bytes` or more either.
struct WriteLimit {
  std::string directory;
  std::uint64_t bytes = 0;
};

// The bytes the files under the directory open at `fd` take (the larger of
// their length and their blocks), to a depth of a few directories. Only
// system calls, so a forked process may use it.
std::uint64_t DirectoryBytes(int fd);
// The same for a host path; 0 when it cannot be opened.
std::uint64_t DirectoryBytes(const std::string& directory);

class CommandGuard {
 public:
  // Starts the guard for the process group `group`; without a guard (the
  // host has no room for another process) the command runs unguarded. With
  // a limit it ends the group once the directory holds `directory_bytes`.
  CommandGuard(pid_t group, const std::optional<WriteLimit>& limit, std::uint64_t directory_bytes);
  ~CommandGuard();
  CommandGuard(const CommandGuard&) = delete;
  CommandGuard& operator=(const CommandGuard&) = delete;

  // The group has ended: the guard leaves without a signal, and is reaped.
  // Returns true when it had ended the group for the write limit.
  bool release();

 private:
  pid_t pid_ = -1;
  int socket_ = -1;
  bool released_ = false;
  bool stopped_for_limit_ = false;
};

}  // namespace machine
