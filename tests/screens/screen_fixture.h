/*
 * Gives a screen test a door ready to run, with a filled-in caller and a scratch directory that
 * goes away with it. The machine owns the console and the line; DoorMachine keeps plain pointers
 * to both, so that a test can script keys, feed or drop the line and then read back the picture,
 * the bytes sent and the files written.
 */
#pragma once
// The screens over an in-memory machine: a DoorState with a scripted
// console, a MemoryLine on COM1 and QUIV_DIR on a temporary directory (drive Q).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "door/door_state.h"
#include "machine/line/line.h"
#include "machine/machine.h"
#include "tests/support/script_console.h"

namespace quiv_test {

inline std::filesystem::path MakeTempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quiv-screens-XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so pattern then names the new directory.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

struct DoorMachine {
  DoorMachine()
      : directory(MakeTempDirectory()), machine(Drives(directory), MakeConsole()), state(machine) {
    auto memory_line = std::make_unique<machine::MemoryLine>();
    // Taken before the move below, which leaves memory_line empty.
    line = memory_line.get();
    machine.ports().attach(1, std::move(memory_line));
    console->set_line(line);
    state.terminal.port_base = 0x3F8;
    state.config.quiv_dir = "Q:\\";
    state.log_file_name = "Q:\\RA.LOG";
    state.caller.caller_name = "John Doe";
    state.caller.location = "Springfield";
    state.caller.baud_rate = "38400";
    state.caller.security_level = "100";
    state.caller.time_limit = "60";
    state.caller.node_number = "1";
    state.caller.voice_phone = "555-123-4567";
    state.caller.data_phone = "555-765-4321";
    state.caller.last_call_date = "01-02-2024";
    state.caller.last_call_time = "12:34";
    state.caller.times_called = "42";
  }
  ~DoorMachine() {
    // With an error code remove_all reports failure without throwing, which in a destructor would
    // end the program.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  // n areas named "Area 1" .. "Area n", blank-filled to 40 characters.
  void set_areas(int count) {
    state.areas.clear();
    for (int n = 1; n <= count; ++n) {
      door::Area area;
      area.name = "Area " + std::to_string(n);
      area.name.resize(40, ' ');
      area.number = static_cast<std::int16_t>(n);
      state.areas.push_back(area);
    }
  }

  std::string sent() {
    // Flushed first so that pending output is counted; the exchange then empties the buffer, and
    // the next call returns only newer bytes.
    machine.flush();
    return std::exchange(line->output, {});
  }

  std::string host_file(const std::string& name) const {
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(directory / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string text_at(int row, int column, int length) {
    std::string text;
    for (int c = column; c < column + length; ++c) {
      text += static_cast<char>(machine.screen().character(row, c));
    }
    return text;
  }

  std::filesystem::path directory;
  // Must stay declared before machine: members are initialised in this order, and MakeConsole()
  // sets console while machine is being built. A later nullptr initialiser would wipe it out.
  ScriptConsole* console = nullptr;
  machine::MemoryLine* line = nullptr;
  machine::Machine machine;
  door::DoorState state;

 private:
  static machine::DriveTable Drives(const std::filesystem::path& directory) {
    machine::DriveTable drives;
    drives.map('Q', directory);
    return drives;
  }
  std::unique_ptr<machine::Console> MakeConsole() {
    auto script = std::make_unique<ScriptConsole>();
    console = script.get();
    return script;
  }
};

}  // namespace quiv_test
