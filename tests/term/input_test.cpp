/*
 * Tests how bytes from a caller and presses on the local keyboard become keys, how the line is
 * drained, and how the number field uses those keys. A test first queues steps on the console of a
 * TermMachine, and WaitKey works them off while it waits, so the script has to be complete before
 * the call that depends on it. The empty caller("") steps send nothing; they give the wait a pass
 * in which to take a key already on the line. SplitLine stands in for the line where real time
 * between bytes matters, IdleClock for the clock where real waiting would take minutes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "term/input.h"
#include "term/screen_output.h"
#include "term/serial_port.h"
#include "tests/term/term_fixture.h"

namespace {

using quiv_test::TermMachine;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Built by count, because a string made from the literal "\0" alone would be empty. As a result of
// WaitKey it means that the call is over, so a NUL sent by the caller must not come out as this
// key.
const std::string kNul(1, '\0');

// The PC keys the caller's sequences stand for, as the local keyboard gives them.
const std::string kUp("\0H", 2), kDown("\0P", 2), kLeft("\0K", 2), kRight("\0M", 2);
// The explicit length 2 is needed: these keys begin with a NUL, and without the length the
// constructor would stop there and make an empty string.
const std::string kHome("\0G", 2), kEnd("\0O", 2), kInsert("\0R", 2), kDelete("\0S", 2);
const std::string kPgUp("\0I", 2), kPgDn("\0Q", 2), kF1("\0;", 2), kF5("\0?", 2);
const std::string kF10("\0D", 2), kF12("\0\x86", 2);

// CallerKey gets a whole piece of input and gives its first key, without touching a line. Whatever
// follows that key is left out of the result: "abc" gives "a", and two cursor keys give the first.
TEST(CallerKey, MakesOneKeyOfWhatArrived) {
  struct Case {
    const char* label;
    // The ZMODEM literals are written in two parts because a hex escape takes every hex digit
    // after it: "\x18B08" in one part would be read as a single, far too large, escape.
    std::string received;
    // Empty when the input makes no key. That differs from kNul, which is a key one byte long.
    std::string key;
  } cases[] = {
      {"cursor up", "\x1b[A", kUp},
      {"cursor down", "\x1b[B", kDown},
      {"cursor right", "\x1b[C", kRight},
      {"cursor left", "\x1b[D", kLeft},
      {"application cursor mode: ESC O A is up", "\x1bOA", kUp},
      {"application cursor mode: ESC O D is left", "\x1bOD", kLeft},
      {"xterm's Ctrl-Up", "\x1b[1;5A", kUp},
      {"xterm's Shift-Right", "\x1b[1;2C", kRight},
      {"Home", "\x1b[H", kHome},
      {"Home, application mode", "\x1bOH", kHome},
      {"Home, VT220", "\x1b[1~", kHome},
      {"Home, rxvt", "\x1b[7~", kHome},
      {"End", "\x1b[F", kEnd},
      {"End, application mode", "\x1bOF", kEnd},
      {"End, VT220", "\x1b[4~", kEnd},
      {"Insert", "\x1b[2~", kInsert},
      {"Delete", "\x1b[3~", kDelete},
      {"PgUp", "\x1b[5~", kPgUp},
      {"PgDn", "\x1b[6~", kPgDn},
      {"Ctrl-PgDn", "\x1b[6;5~", kPgDn},
      {"F1", "\x1bOP", kF1},
      {"F1, VT220", "\x1b[11~", kF1},
      {"F1, Linux console", "\x1b[[A", kF1},
      {"F5", "\x1b[15~", kF5},
      {"F10", "\x1b[21~", kF10},
      {"F12", "\x1b[24~", kF12},
      {"an unknown number", "\x1b[9~", ""},
      {"an unknown final", "\x1b[Z", ""},
      {"ESC [ alone", "\x1b[", ""},
      {"lone ESC", "\x1b", "\x1b"},
      {"ESC ESC", "\x1b\x1b", "\x1b"},
      {"ESC and a letter", "\x1bx", ""},
      {"ESC [ ESC", "\x1b[\x1b", ""},
      {"the first of several characters", "abc", "a"},
      {"case kept", "d", "d"},
      {"DEL", "\x7f", "\x7f"},
      {"the first of two cursor keys", "\x1b[A\x1b[B", kUp},
      {"NUL from the caller is no key (not the carrier-lost key)", kNul, ""},
      {"NUL first of several", kNul + "q", ""},
      {"ESC [ NUL", "\x1b[" + kNul, ""},
      {"8-bit bytes kept", "\xFB\xFF", "\xFB"},
      {"a ZMODEM hex header", "**\x18" "B0800000000022d\r\x8a", ""},
      {"a ZMODEM binary header", "*\x18" "A\x08", ""},
      {"a CAN run", "\x18\x18\x18\x18\x18", ""},
      {"a star is a key", "*", "*"},
      {"two stars are one", "**x", "*"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(term::CallerKey(c.received), c.key) << c.label;
  }
}

// Where CallerKey gives only the first key, WaitKey has to leave the bytes behind that key for the
// next call, in order and without loss.
TEST(WaitKey, KeysThatArriveTogetherComeOneByOne) {
  const std::string esc(1, '\x1b');
  struct Case {
    const char* label;
    std::string sent;  // in one piece
    std::vector<std::string> keys;
    int dropped = 0;  // bytes that make no key: each costs the wait a pass
  } cases[] = {
      {"up", "\x1b[A", {kUp}},
      {"down", "\x1b[B", {kDown}},
      {"ESC alone", "\x1b", {esc}},
      {"ESC ESC: two presses", "\x1b\x1b", {esc, esc}},
      {"ESC O A", "\x1bOA", {kUp}},
      {"ESC O P", "\x1bOP", {kF1}},
      {"ESC [ 2 ~", "\x1b[2~", {kInsert}},
      {"a sequence with parameters leaves nothing behind", "\x1b[1;5A", {kUp}},
      {"ESC and a letter is no key", "\x1bx", {}, 1},
      {"NUL is no key", kNul, {}, 1},
      {"a sequence broken off by the next", "\x1b[\x1b[B", {kDown}, 1},
      {"ESC O broken off by a cursor key", "\x1bO\x1b[A", {kUp}, 1},
      {"the Linux console's F1", "\x1b[[A", {kF1}},
      {"lower case kept", "d", {"d"}},
      {"Enter", "\r", {"\r"}},
      {"three letters typed ahead", "abc", {"a", "b", "c"}},
      {"a pasted answer", "999\r", {"9", "9", "9", "\r"}},
      {"two cursor keys", "\x1b[A\x1b[B", {kUp, kDown}},
      {"a letter, then a cursor key", "a\x1b[B", {"a", kDown}},
      {"a cursor key, then ESC", "\x1b[B\x1b", {kDown, esc}},
      {"PgDn, End, Home", "\x1b[6~\x1b[F\x1bOH", {kPgDn, kEnd, kHome}},
      {"a star, then a letter", "*a", {"*", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TermMachine t;
    t.console->caller(c.sent);
    // There has to be one step for each key and each dropped piece before "z" arrives. The first
    // step is the one that sends, so the loop starts at 1: "999\r" makes four keys and gets three
    // empty steps, and "\x1b[\x1b[B" makes one key and drops one piece, so it gets one.
    for (std::size_t i = 1; i < c.keys.size() + c.dropped; ++i) t.console->caller("");
    t.console->caller("z");
    for (const std::string& key : c.keys) EXPECT_EQ(term::WaitKey(t.terminal), key);
    // Sent later, the next key comes after all of them.
    EXPECT_EQ(term::WaitKey(t.terminal), "z");
    EXPECT_EQ(t.console->overruns, 0);
  }
}

// A sequence that never ends must neither hold the wait up nor swallow all that follows, so its
// length is limited.
TEST(WaitKey, EndlessParametersStillMakeKeys) {
  TermMachine t;
  // Three steps: one for the pass that gives up the sequence, and one for each of the two keys
  // read below.
  t.console->caller("\x1b[" + std::string(100, '1')).caller("").caller("");
  // The sequence was cut off and is no key; the rest are keys of their own,
  // still on the line.
  EXPECT_EQ(term::WaitKey(t.terminal), "1");
  EXPECT_EQ(term::WaitKey(t.terminal), "1");
  // 102 bytes were sent, ESC [ and a hundred digits. Two digits came back as keys and 84 bytes are
  // left, so the sequence that was cut off took 16.
  EXPECT_EQ(t.line->pending_input(), 84u);
}

// After "a" has been returned, the rest of the same burst still has to come out of the drain,
// unparsed and with its escape sequence whole. The "e" afterwards shows that nothing old is left
// in front of new input.
TEST(DrainRemote, TakesTheTypeAheadToo) {
  TermMachine t;
  t.console->caller("ab\x1b[Acd").caller("");
  EXPECT_EQ(term::WaitKey(t.terminal), "a");
  EXPECT_EQ(term::DrainRemote(t.terminal), "b\x1b[Acd");
  t.console->caller("e");
  EXPECT_EQ(term::WaitKey(t.terminal), "e");
}

// Sends `first` at once and `rest` a moment after the door has read the
// last byte of `first`, as a slow line or a busy network delivers a cursor key.
class SplitLine : public machine::Line {
 public:
  // `first` must not be empty: the time for `rest` is only set when the last byte of `first` is
  // read, so without one `rest` would never arrive.
  SplitLine(std::string first, std::string rest, std::chrono::milliseconds gap)
      : first_(std::move(first)), rest_(std::move(rest)), gap_(gap) {}
  int read_byte() override {
    if (!first_.empty()) {
      const char c = first_.front();
      first_.erase(0, 1);
      if (first_.empty()) rest_at_ = std::chrono::steady_clock::now() + gap_;
      // The cast keeps bytes from 80h up positive. Without it FFh could become -1, which means
      // that nothing is waiting.
      return static_cast<unsigned char>(c);
    }
    // Does not block: until the gap has passed the line looks silent, and the reader has to decide
    // by itself how long to go on asking.
    if (rest_.empty() || !rest_at_ || std::chrono::steady_clock::now() < *rest_at_) return -1;
    const char c = rest_.front();
    rest_.erase(0, 1);
    return static_cast<unsigned char>(c);
  }
  void write_all(std::string_view) override {}
  bool carrier() override { return true; }
  int input_fd() const override { return -1; }
  void restore() override {}
  // Counts the bytes not yet read, including those of `rest` that are not due yet, so 0 means that
  // both parts were taken completely.
  std::size_t pending() const { return first_.size() + rest_.size(); }

 private:
  std::string first_;
  std::string rest_;
  std::chrono::milliseconds gap_;
  std::optional<std::chrono::steady_clock::time_point> rest_at_;
};

// A pause inside a sequence must not turn it into a lone ESC followed by letters. The 15 ms gap is
// real time, so WaitKey has to keep waiting at least that long once a sequence has begun.
TEST(WaitKey, ASplitSequenceIsStillOneKey) {
  struct Case {
    const char* label;
    std::string first, rest;
    std::chrono::milliseconds gap;
    std::vector<std::string> keys;
  } cases[] = {
      {"ESC, then [A", "\x1b", "[A", 15ms, {kUp}},
      {"ESC [, then A", "\x1b[", "A", 15ms, {kUp}},
      {"ESC, then OA (no stray A afterwards)", "\x1b", "OA", 15ms, {kUp}},
      {"ESC O, then A", "\x1bO", "A", 15ms, {kUp}},
      {"ESC [ 1, then ;5A", "\x1b[1", ";5A", 15ms, {kUp}},
      {"ESC [ 6, then ~", "\x1b[6", "~", 15ms, {kPgDn}},
      {"a letter and ESC, then [B", "a\x1b", "[B", 15ms, {"a", kDown}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TermMachine t;
    auto line = std::make_unique<SplitLine>(c.first, c.rest, c.gap);
    // The port takes over ownership of the line and leaves `line` empty, so the pointer for the
    // later check has to be fetched before the move.
    SplitLine* split = line.get();
    t.machine.ports().attach(2, std::move(line));
    // 2F8h is the base address of COM2, where the split line was just attached. The fixture's own
    // terminal uses another line and would not see these bytes.
    term::Terminal terminal{t.machine, 0x2F8};
    for (const std::string& key : c.keys) {
      // One pass for each expected key: "a", ESC and then "[B" needs two, the first for the letter
      // and the second for the cursor key.
      t.console->caller("");
      EXPECT_EQ(term::WaitKey(terminal), key);
    }
    EXPECT_EQ(split->pending(), 0u);
  }
}

// Every key sequence split at every byte, the rest a moment later: still
// one key, nothing left behind.
TEST(WaitKey, EverySequenceSplitAtEveryByteIsOneKey) {
  struct Case {
    std::string sent;
    std::string key;
  } cases[] = {
      {"\x1b[A", kUp},        {"\x1bOB", kDown},   {"\x1b[1;5C", kRight}, {"\x1b[D", kLeft},
      {"\x1b[H", kHome},      {"\x1bOF", kEnd},    {"\x1b[2~", kInsert},  {"\x1b[3~", kDelete},
      {"\x1b[5~", kPgUp},     {"\x1b[6;2~", kPgDn}, {"\x1bOP", kF1},      {"\x1b[15~", kF5},
      {"\x1b[24~", kF12},     {"\x1b[[A", kF1},
  };
  for (const Case& c : cases) {
    // Starts at 1 and stops before the full length, so neither part is ever empty. The five bytes
    // of "\x1b[15~" are split in four ways, after byte 1, 2, 3 and 4.
    for (std::size_t split = 1; split < c.sent.size(); ++split) {
      SCOPED_TRACE(::testing::PrintToString(c.sent) + " split at " + std::to_string(split));
      TermMachine t;
      auto line = std::make_unique<SplitLine>(c.sent.substr(0, split), c.sent.substr(split), 10ms);
      SplitLine* pieces = line.get();
      t.machine.ports().attach(2, std::move(line));
      term::Terminal terminal{t.machine, 0x2F8};
      t.console->caller("");
      EXPECT_EQ(term::WaitKey(terminal), c.key);
      EXPECT_EQ(pieces->pending(), 0u);
    }
  }
}

// The other side of the split sequences: the wait for the rest has an end. With a gap of 200 ms
// the ESC has to be given as a key before "x" arrives; joined together they would make no key at
// all.
TEST(WaitKey, AByteTooLateForTheSequenceIsAKeyOfItsOwn) {
  TermMachine t;
  auto line = std::make_unique<SplitLine>("\x1b", "x", 200ms);
  t.machine.ports().attach(2, std::move(line));
  term::Terminal terminal{t.machine, 0x2F8};
  t.console->caller("").caller("");
  EXPECT_EQ(term::WaitKey(terminal), "\x1b");
  // The gap began when the ESC was read, which was before WaitKey returned, so after this sleep
  // "x" is certainly due.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(term::WaitKey(terminal), "x");
}

// The rest is waited for only if the drained bytes end inside a sequence. After "ab" or a complete
// "\x1b[A" the drain returns at once, so the "c" that comes 15 ms later is not part of the result.
TEST(DrainRemote, WaitsOnlyForTheRestOfABegunSequence) {
  struct Case {
    const char* label;
    std::string first, rest;
    std::string drained;
  } cases[] = {
      // The menu's flush must not leave "[A" behind to be read as two keys.
      {"ends in ESC: the rest is waited for", "ab\x1b", "[A", "ab\x1b[A"},
      {"ends in ESC [", "\x1b[", "B", "\x1b[B"},
      {"ends in a letter: no wait", "ab", "c", "ab"},
      {"ends in a whole sequence: no wait", "\x1b[A", "c", "\x1b[A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TermMachine t;
    t.machine.ports().attach(2, std::make_unique<SplitLine>(c.first, c.rest, 15ms));
    term::Terminal terminal{t.machine, 0x2F8};
    EXPECT_EQ(term::DrainRemote(terminal), c.drained);
  }
}

// Holds for the local keyboard only; a letter from the caller keeps its case. Code that compares
// keys from both sides has to allow for "d" as well as "D". Two-byte keys pass unchanged.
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

// The caller's "y" is on the line before "x" is pressed, yet "X" comes first. The "y" is not lost
// but is given by the next call.
TEST(WaitKey, ALocalKeyWinsOverWaitingCallerKeys) {
  TermMachine t;
  t.line->push_input("y");
  t.console->key("x").caller("");
  EXPECT_EQ(term::WaitKey(t.terminal), "X");
  EXPECT_EQ(term::WaitKey(t.terminal), "y");
}

// A lost carrier goes before everything else, both the "y" still on the line and the "x" pressed
// locally. It is reported on every call, so a caller of WaitKey that ignores it once gets it again
// at the next prompt.
TEST(WaitKey, LostCarrierGivesTheCarrierLostKeyEveryTime) {
  TermMachine t;
  t.line->push_input("y");
  t.line->drop_carrier();
  t.console->key("x").key("x");
  EXPECT_EQ(term::WaitKey(t.terminal), kNul);
  EXPECT_EQ(term::WaitKey(t.terminal), kNul);
  EXPECT_EQ(term::kCarrierLostKey, kNul);
}

// Port base 0 means a local call. The lost carrier of the line does not end it, and the "y" stays
// unread there.
TEST(WaitKey, LocalModeReadsOnlyTheKeyboard) {
  TermMachine t;
  term::Terminal local{t.machine, 0};
  t.line->push_input("y");
  t.line->drop_carrier();
  t.console->key("x");
  EXPECT_EQ(term::WaitKey(local), "X");
  EXPECT_EQ(t.line->pending_input(), 1u);
}

// The prompt's clock, moved on by the script instead of waiting.
struct IdleClock {
  // The machine keeps a function that refers to this object, so the object must stay in place for
  // as long as the machine asks for the time.
  explicit IdleClock(machine::Machine& machine) {
    machine.set_clock([this] { return now; });
  }
  std::chrono::steady_clock::time_point now{};
};

// Once the limit is passed the end is remembered by the machine, not by one call of WaitKey: the
// second wait gives the same result although "a" has been sent. A local call is ended in the same
// way.
TEST(WaitKey, AnIdleCallerEndsTheCallForGood) {
  for (const bool remote : {true, false}) {
    SCOPED_TRACE(remote ? "caller on line" : "local call");
    TermMachine t;
    IdleClock clock(t.machine);
    t.machine.set_idle_limit(10min);
    term::Terminal terminal{t.machine, remote ? quiv_test::kCom1 : std::int16_t{0}};
    // 9 minutes are still within the limit of 10; the 61 seconds of the next step make it 10
    // minutes and 1 second.
    t.console->check([&] { clock.now += 9min; }).caller("");
    t.console->check([&] { clock.now += 61s; }).caller("");
    EXPECT_EQ(term::WaitKey(terminal), kNul);
    EXPECT_TRUE(t.machine.idle_call_ended());
    // Every later prompt ends at once, even with a key waiting.
    t.console->caller("a");
    EXPECT_EQ(term::WaitKey(terminal), kNul);
    EXPECT_EQ(t.console->overruns, 0);
  }
}

// 18 minutes pass in all, but no more than 9 of them without a key, so the call goes on. A
// caller's key and a local key both restart the time.
TEST(WaitKey, EachKeyStartsTheIdleTimeAfresh) {
  TermMachine t;
  IdleClock clock(t.machine);
  t.machine.set_idle_limit(10min);
  t.console->check([&] { clock.now += 9min; }).caller("a");
  t.console->check([&] { clock.now += 9min; }).key("b");
  EXPECT_EQ(term::WaitKey(t.terminal), "a");
  EXPECT_EQ(term::WaitKey(t.terminal), "B");
  EXPECT_FALSE(t.machine.idle_call_ended());

  t.machine.set_idle_limit(0min);  // no limit
  t.console->check([&] { clock.now += 1000h; }).caller("");
  t.console->caller("c");
  EXPECT_EQ(term::WaitKey(t.terminal), "c");
  EXPECT_FALSE(t.machine.idle_call_ended());
}

// Bytes that make no key keep the idle time running: a line that sends a
// NUL, an unknown sequence or a transfer program's frame every few minutes
// is still logged off.
TEST(WaitKey, OnlyKeysStartTheIdleTimeAfresh) {
  // The pieces come after 6 minutes and the second step makes it 12. Had they restarted the time,
  // only 6 would count and the call would go on. The s suffixes make the list elements the same
  // type as kNul, which the loop needs.
  for (const std::string& no_key : {kNul, "\x1b[99~"s, "**\x18" "B0800000000022d\r\x8a"s}) {
    SCOPED_TRACE(::testing::PrintToString(no_key));
    TermMachine t;
    IdleClock clock(t.machine);
    t.machine.set_idle_limit(10min);
    t.console->check([&] { clock.now += 6min; }).caller(no_key);
    t.console->check([&] { clock.now += 6min; }).caller("");
    EXPECT_EQ(term::WaitKey(t.terminal), kNul);
    EXPECT_TRUE(t.machine.idle_call_ended());
  }
}

// With neither a line nor a keyboard no key could ever come, so waiting would hang; the key that
// ends the call is given instead.
TEST(WaitKey, ALocalCallWithoutKeyboardEndsAtOnce) {
  machine::Machine m(machine::DriveTable{}, nullptr);  // no console: no keyboard
  term::Terminal local{m, 0};
  EXPECT_EQ(term::WaitKey(local), kNul);
}

// The field starts with the initial value as text, and the keys edit its end. In the first case
// "14" becomes "147", the 9 is refused because three digits are the limit, and two backspaces
// leave "1".
TEST(InputNumber, EditsTheField) {
  const std::string esc(1, '\x1b');
  struct Case {
    const char* label;
    int initial, max_digits;
    std::string keys;  // local keys, one per character
    // Text rather than a number: 0 followed by 5 gives "05", and ESC gives an empty string
    // although the digits stay on the screen.
    std::string result;
    std::string field;  // the four cells from the field's column
  } cases[] = {
      {"14, 7, a digit too many, two backspaces", 14, 3, "79\b\b\r", "1", "1   "},
      {"DEL edits as backspace: fewer days than proposed", 14, 3, "\x7f\x7f" "7\r", "7", "7   "},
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
    // Every scripted key was used, so the refused and ignored ones were read too and did not end
    // the field.
    EXPECT_EQ(t.console->steps_left(), 0u);
  }
}

TEST(InputNumber, ShowsTheFieldOnBothScreens) {
  TermMachine t;
  t.console->keys("7\b\r");
  EXPECT_EQ(term::InputNumber(t.terminal, 8, 34, 3, 14), "14");
  // In order: the initial value, the cursor placed behind it, the 7 typed, a blank over it, and
  // the cursor set back to column 36. That last step is needed because writing the blank moved the
  // cursor on to column 37.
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

// The carrier goes after the 7 has been typed. The result is then the carrier-lost key and not the
// digits so far, so it has to be checked for before the text is read as a number.
TEST(InputNumber, LostCarrierEndsTheField) {
  TermMachine t;
  t.console->keys("7");
  t.console->check([&] { t.line->drop_carrier(); }).key("8");
  EXPECT_EQ(term::InputNumber(t.terminal, 8, 34, 3, 1), term::kCarrierLostKey);
}

}  // namespace
