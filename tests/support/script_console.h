#pragma once
// A console for in-process tests that hands the door one scripted step each
// time it looks at the local keyboard: a local key, or bytes that the caller
// sends right then, optionally after a check of the screen as it stands.
// So the door and the script move in lockstep, without threads or timing.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "machine/console/console.h"
#include "machine/line/line.h"

namespace quiv_test {

class ScriptConsole : public machine::MemoryConsole {
 public:
  // The caller's line that caller() steps push into; may stay null.
  void set_line(machine::MemoryLine* line) { line_ = line; }

  // A local key: one character, or NUL + scan code for an extended key.
  ScriptConsole& key(std::string chars) {
    steps_.push_back(Step{std::move(pending_check_), machine::PcKey{std::move(chars), 0}, {}});
    return *this;
  }
  ScriptConsole& keys(const std::string& text) {
    for (char c : text) key(std::string(1, c));
    return *this;
  }
  ScriptConsole& function_key(int number) {
    steps_.push_back(Step{std::move(pending_check_), machine::PcKey{"", number}, {}});
    return *this;
  }
  // Bytes the caller sends when the door next looks at the keyboard.
  ScriptConsole& caller(std::string bytes) {
    steps_.push_back(Step{std::move(pending_check_), std::nullopt, std::move(bytes)});
    return *this;
  }
  // Runs just before the next step is handed over.
  ScriptConsole& check(std::function<void()> check) {
    pending_check_ = std::move(check);
    return *this;
  }

  std::size_t steps_left() const { return steps_.size(); }
  // How often the door asked for more than the script held. Then the line
  // loses its carrier and the fallback key comes, so that no test waits for ever.
  int overruns = 0;
  machine::PcKey fallback{std::string(1, '\x1b'), 0};

  std::optional<machine::PcKey> read_key() override {
    if (steps_.empty()) {
      ++overruns;
      if (line_ != nullptr) line_->drop_carrier();
      return fallback;
    }
    Step step = std::move(steps_.front());
    steps_.pop_front();
    if (step.check) step.check();
    if (!step.bytes.empty() && line_ != nullptr) line_->push_input(step.bytes);
    return step.key;
  }

 private:
  struct Step {
    std::function<void()> check;
    std::optional<machine::PcKey> key;
    std::string bytes;
  };
  std::deque<Step> steps_;
  std::function<void()> pending_check_;
  machine::MemoryLine* line_ = nullptr;
};

}  // namespace quiv_test
