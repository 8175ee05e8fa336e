#pragma once
// Shared set-up of the DOS file tests: a temporary directory with drive C
// mapped to its "c" folder, and helpers to lay out files there.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <ctime>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "machine/dos/files.h"
#include "tests/support/file_times.h"
#include "tests/support/temp_dir.h"

namespace quiv_test {

class DosFixture : public ::testing::Test {
 protected:
  DosFixture() {
    std::filesystem::create_directories(temp_ / "c");
    machine::DriveTable drives;
    drives.map('C', temp_ / "c");
    dos_ = std::make_unique<machine::Dos>(drives);
  }
  // A file under the temporary directory ("c/RA/FILES.RA"), parents created.
  std::filesystem::path put(std::string_view relative, std::string_view bytes = "x") {
    const std::filesystem::path file = temp_ / relative;
    write_file_bytes(file, bytes);
    return file;
  }
  std::filesystem::path dir(std::string_view relative) {
    const std::filesystem::path directory = temp_ / relative;
    std::filesystem::create_directories(directory);
    return directory;
  }
  machine::Dos& dos() { return *dos_; }
  const std::filesystem::path& root() const { return temp_.path(); }

  TempDir temp_{"quiv-files"};
  std::unique_ptr<machine::Dos> dos_;
};

// Changes the current directory for one scope.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::filesystem::path& to) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(to);
  }
  ~ScopedChdir() {
    std::error_code ignored;
    std::filesystem::current_path(saved_, ignored);
  }
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::filesystem::path saved_;
};

// Runs `body` in a forked child; its result (0..255) is the child's exit code,
// 254 when it threw, -1 when the child did not exit normally.
inline int run_in_child(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    int code = 254;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quiv_test
