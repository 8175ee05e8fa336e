#pragma once
// The door's state on a machine in memory, with drive C in a temporary
// directory, a MemoryConsole for the sysop, and no caller line.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "door/door_state.h"
#include "machine/console/console.h"
#include "machine/dos/error.h"
#include "machine/machine.h"
#include "tests/support/temp_dir.h"

namespace door_test {

namespace fs = std::filesystem;

// The process's current directory changed for one scope.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const fs::path& to) : saved_(fs::current_path()) {
    fs::current_path(to);
  }
  ~ScopedCurrentDirectory() {
    std::error_code ignored;
    fs::current_path(saved_, ignored);
  }
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  fs::path saved_;
};

class DoorFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"c/RA/NODE1", "c/QUIV"}) fs::create_directories(root / dir);
    machine::DriveTable drives;
    drives.map('C', root / "c");
    auto console_owner = std::make_unique<machine::MemoryConsole>();
    console = console_owner.get();
    machine_ = std::make_unique<machine::Machine>(drives, std::move(console_owner));
    state = std::make_unique<door::DoorState>(*machine_);
    state->config.ra_dir = "C:\\RA\\";
    state->config.quiv_dir = "C:\\QUIV\\";
    state->caller.node_directory = "C:\\RA\\NODE1\\";
    state->caller.node_number = "1";
    state->caller.caller_name = "John Smith";
    state->caller.security_level = "100";
  }

  fs::path host(const std::string& relative) const { return root / relative; }
  std::string read(const std::string& relative) const {
    return quiv_test::read_file_bytes(host(relative));
  }
  void write(const std::string& relative, std::string_view bytes) const {
    quiv_test::write_file_bytes(host(relative), bytes);
  }

  // The door error number of a failing call, or 0 when it does not fail.
  template <typename Call>
  static int ErrorNumber(Call call) {
    try {
      call();
    } catch (const machine::DosFailure& failure) {
      return failure.number();
    }
    return 0;
  }

  quiv_test::TempDir root{"door"};
  machine::MemoryConsole* console = nullptr;
  std::unique_ptr<machine::Machine> machine_;
  std::unique_ptr<door::DoorState> state;
};

}  // namespace door_test
