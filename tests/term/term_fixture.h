#pragma once
// An in-memory machine for the terminal layer's tests: a scripted console and
// a MemoryLine on COM1, with the door's terminal at COM1's UART.

#include <memory>
#include <string>
#include <utility>

#include "machine/line/line.h"
#include "machine/machine.h"
#include "term/terminal.h"
#include "tests/support/script_console.h"

namespace quiv_test {

inline constexpr std::int16_t kCom1 = 0x3F8;

struct TermMachine {
  TermMachine() : machine(machine::DriveTable{}, MakeConsole()), terminal{machine, kCom1} {
    auto memory_line = std::make_unique<machine::MemoryLine>();
    line = memory_line.get();
    machine.ports().attach(1, std::move(memory_line));
    console->set_line(line);
  }

  // What the door has sent the caller since the last call.
  std::string sent() {
    machine.flush();
    return std::exchange(line->output, {});
  }

  // `length` characters of the local screen from (row, column).
  std::string text_at(int row, int column, int length) {
    std::string text;
    for (int c = column; c < column + length; ++c) {
      text += static_cast<char>(machine.screen().character(row, c));
    }
    return text;
  }

  ScriptConsole* console = nullptr;
  machine::MemoryLine* line = nullptr;
  machine::Machine machine;
  term::Terminal terminal;

 private:
  std::unique_ptr<machine::Console> MakeConsole() {
    auto script = std::make_unique<ScriptConsole>();
    console = script.get();
    return script;
  }
};

// A PC text attribute: background in the high nibble, foreground in the low one.
inline std::uint8_t Attribute(int foreground, int background) {
  return static_cast<std::uint8_t>(background << 4 | foreground);
}

}  // namespace quiv_test
