#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "term/input.h"
#include "term/screen_output.h"
#include "tests/term/term_fixture.h"

namespace {

using quiv_test::TermMachine;
using namespace std::chrono_literals;

const std::string kNul(1, '\0');

TEST(CallerKey, MakesOneKeyOfWhatArrived) {
  struct Case {
    const char* label;
    std::string received;
    std::string key;
  } cases[] = {
      {"cursor up", "\x1b[A", "A"},
      {"cursor down", "\x1b[B", "B"},
      {"ESC [ 2 ~ gives its third character", "\x1b[2~", "2"},
      {"ESC [ alone", "\x1b[", ""},
      {"lone ESC", "\x1b", "\x1b"},
      {"ESC ESC", "\x1b\x1b", "\x1b"},
      {"application cursor mode is dropped", "\x1bOA", ""},
      {"an ESC inside other text drops it all", "a\x1b", ""},
      {"ESC [ ESC", "\x1b[\x1b", "\x1b"},
      {"the first of several characters", "abc", "a"},
      {"case kept", "d", "d"},
      {"the first of two cursor keys", "\x1b[A\x1b[B", "A"},
      {"NUL from the caller is no key (not the carrier-lost key)", kNul, ""},
      {"NUL first of several", kNul + "q", ""},
      {"ESC [ NUL", "\x1b[" + kNul, ""},
      {"8-bit bytes kept", "\xFB\xFF", "\xFB"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(term::CallerKey(c.received), c.key) << c.label;
  }
}

TEST(WaitKey, CallerKeysAndSequences) {
  struct Case {
    const char* label;
    std::string sent;
    std::string key;
  } cases[] = {
      {"up", "\x1b[A", "A"},          {"down", "\x1b[B", "B"},
      {"ESC alone", "\x1b", "\x1b"},  {"ESC ESC", "\x1b\x1b", "\x1b"},
      {"ESC O A", "\x1bOA", ""},      {"ESC [ 2 ~", "\x1b[2~", "2"},
      {"lower case kept", "d", "d"},  {"Enter", "\r", "\r"},
      {"three letters typed ahead", "abc", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TermMachine t;
    t.console->caller(c.sent).caller("z");
    EXPECT_EQ(term::WaitKey(t.terminal), c.key);
    // Whatever came with the key is gone; the next key is the next one sent.
    EXPECT_EQ(term::WaitKey(t.terminal), "z");
    EXPECT_EQ(t.console->overruns, 0);
  }
}

// Sends `first` at once and `rest` a moment after the door has read the
// last byte of `first`, as a slow line or a busy network delivers a cursor key.
class SplitLine : public machine::Line {
 public:
  SplitLine(std::string first, std::string rest, std::chrono::milliseconds gap)
      : first_(std::move(first)), rest_(std::move(rest)), gap_(gap) {}
  int read_byte() override {
    if (!first_.empty()) {
      const char c = first_.front();
      first_.erase(0, 1);
      if (first_.empty()) rest_at_ = std::chrono::steady_clock::now() + gap_;
      return static_cast<unsigned char>(c);
    }
    if (rest_.empty() || !rest_at_ || std::chrono::steady_clock::now() < *rest_at_) return -1;
    const char c = rest_.front();
    rest_.erase(0, 1);
    return static_cast<unsigned char>(c);
  }
  void write_all(std::string_view) override {}
  bool carrier() override { return true; }
  int input_fd() const override { return -1; }
  void restore() override {}
  std::size_t pending() const { return first_.size() + rest_.size(); }

 private:
  std::string first_;
  std::string rest_;
  std::chrono::milliseconds gap_;
  std::optional<std::chrono::steady_clock::time_point> rest_at_;
};

TEST(WaitKey, ASplitSequenceIsStillOneKey) {
  struct Case {
    const char* label;
    std::string first, rest;
    std::string key;
  } cases[] = {
      {"ESC, then [A", "\x1b", "[A", "A"},
      {"ESC [, then A", "\x1b[", "A", "A"},
      {"ESC, then OA (no stray A afterwards)", "\x1b", "OA", ""},
      {"ESC O, then A", "\x1bO", "A", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TermMachine t;
    auto line = std::make_unique<SplitLine>(c.first, c.rest, 15ms);
    SplitLine* split = line.get();
    t.machine.ports().attach(2, std::move(line));
    term::Terminal terminal{t.machine, 0x2F8};
    t.console->caller("");
    EXPECT_EQ(term::WaitKey(terminal), c.key);
    EXPECT_EQ(split->pending(), 0u);
  }
}

TEST(WaitKey, LocalKeysAreUpperCased) {
  struct Case {
    std::string pressed;
    std::string key;
  } cases[] = {{"d", "D"}, {"Q", "Q"}, {"z", "Z"}, {"5", "5"}, {"\x1b", "\x1b"},
               {std::string("\0P", 2), std::string("\0P", 2)},
               {std::string("\0H", 2), std::string("\0H", 2)}};
  for (const Case& c : cases) {
    TermMachine t;
    t.console->key(c.pressed);
    EXPECT_EQ(term::WaitKey(t.terminal), c.key) << c.pressed;
  }
}

TEST(WaitKey, ALocalKeyWinsOverWaitingCallerKeys) {
  TermMachine t;
  t.line->push_input("y");
  t.console->key("x").caller("");
  EXPECT_EQ(term::WaitKey(t.terminal), "X");
  EXPECT_EQ(term::WaitKey(t.terminal), "y");
}

TEST(WaitKey, LostCarrierGivesTheCarrierLostKeyEveryTime) {
  TermMachine t;
  t.line->push_input("y");
  t.line->drop_carrier();
  t.console->key("x").key("x");
  EXPECT_EQ(term::WaitKey(t.terminal), kNul);
  EXPECT_EQ(term::WaitKey(t.terminal), kNul);
  EXPECT_EQ(term::kCarrierLostKey, kNul);
}

TEST(WaitKey, LocalModeReadsOnlyTheKeyboard) {
  TermMachine t;
  term::Terminal local{t.machine, 0};
  t.line->push_input("y");
  t.line->drop_carrier();
  t.console->key("x");
  EXPECT_EQ(term::WaitKey(local), "X");
  EXPECT_EQ(t.line->pending_input(), 1u);
}

TEST(InputNumber, EditsTheField) {
  const std::string esc(1, '\x1b');
  struct Case {
    const char* label;
    int initial, max_digits;
    std::string keys;  // local keys, one per character
    std::string result;
    std::string field;  // the four cells from the field's column
  } cases[] = {
      {"14, 7, a digit too many, two backspaces", 14, 3, "79\b\b\r", "1", "1   "},
      {"typed digits follow the initial value", 0, 3, "5\r", "05", "05  "},
      {"ESC after digits", 14, 3, "7" + esc, "", "147 "},
      {"backspace on an empty field", 7, 3, "\b\b3\r", "3", "3   "},
      {"other keys are ignored", 1, 3, "ax -\r", "1", "1   "},
      {"a full initial value takes no digit", 123, 3, "4\r", "123", "123 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TermMachine t;
    t.console->keys(c.keys);
    EXPECT_EQ(term::InputNumber(t.terminal, 8, 34, c.max_digits, c.initial), c.result);
    EXPECT_EQ(t.text_at(8, 34, 4), c.field);
    EXPECT_EQ(t.console->steps_left(), 0u);
  }
}

TEST(InputNumber, ShowsTheFieldOnBothScreens) {
  TermMachine t;
  t.console->keys("7\b\r");
  EXPECT_EQ(term::InputNumber(t.terminal, 8, 34, 3, 14), "14");
  EXPECT_EQ(t.sent(),
            "\x1b[8;34H\x1b[1;33;44m14"
            "\x1b[8;36H\x1b[1;33;44m"
            "\x1b[8;36H\x1b[1;33;44m7"
            "\x1b[8;36H\x1b[1;34;44m "
            "\x1b[8;36H\x1b[1;34;44m");
  auto& screen = t.machine.screen();
  EXPECT_EQ(screen.attribute(8, 34), quiv_test::Attribute(14, 9));  // yellow on blue
  EXPECT_EQ(screen.attribute(8, 36), quiv_test::Attribute(9, 9));   // erased: blue on blue
  EXPECT_EQ(screen.cursor_row(), 8);
  EXPECT_EQ(screen.cursor_column(), 36);
  EXPECT_TRUE(screen.cursor_visible());
}

TEST(InputNumber, LostCarrierEndsTheField) {
  TermMachine t;
  t.console->keys("7");
  t.console->check([&] { t.line->drop_carrier(); }).key("8");
  EXPECT_EQ(term::InputNumber(t.terminal, 8, 34, 3, 1), term::kCarrierLostKey);
}

}  // namespace
