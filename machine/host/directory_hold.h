#pragma once
// A host directory held by this process (an exclusive flock on it) for as
// long as the object lives; the kernel lets go when the process ends, however
// it ends. So another process can tell a directory whose holder is alive
// from one whose holder has died, and two processes can take turns at a
// directory's entries.
//
// Where the host cannot lock directories (some network storage), nothing is
// ever held: callers treat that as "held by someone", the careful answer.

#include <chrono>
#include <filesystem>

namespace machine {

class DirectoryHold {
 public:
  DirectoryHold() = default;
  // Takes the directory, waiting up to `wait` for another holder to let go
  // (0: one try). held() tells whether it was taken.
  static DirectoryHold take(const std::filesystem::path& directory, std::chrono::milliseconds wait);
  ~DirectoryHold();
  DirectoryHold(DirectoryHold&& other) noexcept;
  DirectoryHold& operator=(DirectoryHold&& other) noexcept;
  DirectoryHold(const DirectoryHold&) = delete;
  DirectoryHold& operator=(const DirectoryHold&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  explicit DirectoryHold(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace machine
