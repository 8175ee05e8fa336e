#pragma once
// The door's state on a machine in memory: drive C in a temporary directory,
// the caller on COM1 as a MemoryLine, the sysop on a MemoryConsole, and the
// process in a scratch current directory for the world's lifetime (the tag
// file arrives in the call's work directory under C:\DOOR).

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "door/door_state.h"
#include "door/work_directory.h"
#include "machine/console/console.h"
#include "machine/line/line.h"
#include "machine/machine.h"
#include "tests/support/temp_dir.h"

namespace transfer_test {

namespace fs = std::filesystem;

// A local keyboard that hands out one scripted step per look: a key, or
// "nothing waiting" (which ends a read of the type-ahead). Past the script it
// reports nothing, or, when asked for, ESC every other look, so that a
// local-mode prompt that waits for a key cannot wait for ever.
class StepConsole : public machine::MemoryConsole {
 public:
  void key(std::string chars) { steps_.push_back({machine::PcKey{std::move(chars), 0}, {}}); }
  void nothing() { steps_.push_back({std::nullopt, {}}); }
  // A key that is there only once `ready` holds (nothing is, until then).
  void key_when(std::function<bool()> ready, std::string chars) {
    steps_.push_back({machine::PcKey{std::move(chars), 0}, std::move(ready)});
  }
  bool escape_when_done = false;

  std::optional<machine::PcKey> read_key() override {
    if (!steps_.empty()) {
      if (steps_.front().ready && !steps_.front().ready()) return std::nullopt;
      auto key = std::move(steps_.front().key);
      steps_.pop_front();
      return key;
    }
    if (!escape_when_done || (toggle_ = !toggle_)) return std::nullopt;
    return machine::PcKey{std::string(1, '\x1b'), 0};
  }
  std::size_t steps_left() const { return steps_.size(); }

 private:
  struct Step {
    std::optional<machine::PcKey> key;
    std::function<bool()> ready;
  };
  std::deque<Step> steps_;
  bool toggle_ = false;
};

// An area-table entry as start-up builds it: the path blank-filled to 40.
inline door::Area MakeArea(const std::string& path, int download_level) {
  door::Area area;
  area.path = path + std::string(40 - path.size(), ' ');
  area.name = std::string(40, ' ');
  area.download_level = download_level;
  return area;
}

class DoorWorld {
 public:
  DoorWorld() {
    for (const char* dir : {"c/DOOR", "c/NODE1", "c/TAGS", "c/FILES/LOW", "c/FILES/EQUAL",
                            "c/FILES/HIGH", "c/RA", "work"}) {
      fs::create_directories(root / dir);
    }
    old_cwd_ = fs::current_path();
    fs::current_path(root / "work");

    machine::DriveTable drives;
    drives.map('C', root / "c");
    auto console_owner = std::make_unique<StepConsole>();
    console = console_owner.get();
    machine = std::make_unique<machine::Machine>(drives, std::move(console_owner));
    auto line_owner = std::make_unique<machine::MemoryLine>();
    line = line_owner.get();
    machine->ports().attach(1, std::move(line_owner));

    state = std::make_unique<door::DoorState>(*machine);
    state->terminal.port_base = 0x3F8;
    state->config.ra_dir = "C:\\RA\\";
    state->config.quiv_dir = "C:\\DOOR\\";
    state->config.tag_dir = "C:\\TAGS\\";
    state->config.method = "FDB";
    state->caller.node_directory = "C:\\NODE1\\";
    state->caller.node_number = "1";
    state->caller.bbs_name = "Star-Base";
    state->caller.com_port = 1;
    state->caller.caller_name = "Ann Tagger";
    state->caller.security_level = "50";
    state->log_file_name = "C:\\RA\\RA1.LOG";
    state->areas = {MakeArea("C:\\FILES\\LOW\\", 10), MakeArea("C:\\FILES\\EQUAL\\", 50),
                    MakeArea("C:\\FILES\\HIGH\\", 100)};
  }
  ~DoorWorld() {
    state.reset();
    machine.reset();
    fs::current_path(old_cwd_);
  }
  DoorWorld(const DoorWorld&) = delete;
  DoorWorld& operator=(const DoorWorld&) = delete;

  fs::path host(const std::string& relative) const { return root / relative; }
  // The call's work directory (made on first use, as the door makes it).
  fs::path call_dir() const {
    const std::string& dos = door::WorkDirectory(*state);
    return machine->dos().host_path(dos.substr(0, dos.size() - 1));
  }
  std::string log_text() const {
    return fs::exists(host("c/RA/RA1.LOG")) ? quiv_test::read_file_bytes(host("c/RA/RA1.LOG")) : "";
  }
  // The characters of a local screen row from `column` on.
  std::string screen_text(int row, int column, int count) const {
    std::string text;
    for (int c = column; c < column + count; ++c) {
      text.push_back(static_cast<char>(machine->screen().character(row, c)));
    }
    return text;
  }
  // A local key that cuts the next timed pause short.
  void cut_pause() { console->key("X"); }

  quiv_test::TempDir root{"transfer"};
  StepConsole* console = nullptr;
  machine::MemoryLine* line = nullptr;
  std::unique_ptr<machine::Machine> machine;
  std::unique_ptr<door::DoorState> state;

 private:
  fs::path old_cwd_;
};

}  // namespace transfer_test
