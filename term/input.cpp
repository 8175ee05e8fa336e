#include "term/input.h"

#include <algorithm>
#include <chrono>

#include "term/caller_keys.h"
#include "term/screen_output.h"
#include "term/serial_port.h"

namespace term {
namespace {

// The longest single wait of a prompt; an idle limit of days is waited for
// in pieces.
constexpr int kLongestWaitMs = 60 * 60 * 1000;
// A caller that sends frames without pause still gets its prompt back.
constexpr auto kFrameDropLimit = std::chrono::seconds(1);

void UpperCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

std::string ReadLocalKey(machine::Machine& machine) {
  const std::optional<machine::PcKey> key = machine.read_key();
  if (!key || key->function_key != 0) return {};
  std::string chars = key->chars;
  UpperCase(chars);
  return chars;
}

// The rest of a ZMODEM frame, and whatever follows it closely, is thrown
// away: a caller's receiver repeating its last frames sends no keys.
void DropTransferFrame(Terminal& terminal) {
  using std::chrono::steady_clock;
  terminal.type_ahead.clear();
  const auto give_up = steady_clock::now() + kFrameDropLimit;
  auto quiet_due = steady_clock::now() + kSequenceWait;
  for (;;) {
    const auto now = steady_clock::now();
    if (now >= give_up || now >= quiet_due || CallerHasGone(terminal)) return;
    if (ReceiveReady(terminal)) {
      ReceiveByte(terminal);
      quiet_due = steady_clock::now() + kSequenceWait;
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(quiet_due - now).count() + 1;
    terminal.machine.wait_for_input(CallerPortBase(terminal), static_cast<int>(left));
  }
}

// Takes one key's bytes: from the type-ahead and then the line, waiting a
// little for the rest of a sequence that has only begun to arrive. What
// comes after the key stays in the type-ahead for the next wait.
std::string TakeCallerKeyBytes(Terminal& terminal) {
  using std::chrono::steady_clock;
  std::string& bytes = terminal.type_ahead;
  const auto deadline = steady_clock::now() + kSequenceWait;
  KeyExtent key = FirstKeyExtent(bytes);
  while (!key.finished) {
    if (ReceiveReady(terminal)) {
      bytes += ReceiveByte(terminal);
      key = FirstKeyExtent(bytes);
      continue;
    }
    const auto now = steady_clock::now();
    // A caller who has gone sends no more, and would wake the wait at once.
    if (bytes.empty() || now >= deadline || CallerHasGone(terminal)) {
      key.length = bytes.size();
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    terminal.machine.wait_for_input(CallerPortBase(terminal), static_cast<int>(left));
  }
  std::string taken = bytes.substr(0, key.length);
  bytes.erase(0, key.length);
  if (IsTransferFrame(taken)) DropTransferFrame(terminal);
  return taken;
}

// Milliseconds a prompt that began at `start` may still wait for a key: -1
// without an idle limit, 0 once it is reached.
int IdleMillisecondsLeft(const machine::Machine& machine, std::chrono::steady_clock::time_point start) {
  if (machine.idle_limit().count() <= 0) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(start + machine.idle_limit() - machine.now());
  if (left.count() <= 0) return 0;
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), kLongestWaitMs));
}

// A word to the caller at a prompt, on the row below every screen's text;
// the prompt's cursor goes back where it was.
constexpr int kNoticeRow = 23;
void TellCaller(Terminal& terminal, std::string_view text) {
  const machine::ScreenBuffer& screen = terminal.machine.screen();
  const int row = screen.cursor_row();
  const int column = screen.cursor_column();
  PrintAt(terminal, text, kNoticeRow, 1, 1, 33, 40);
  PrintAt(terminal, "", row, column, 1, 37, 40);
  terminal.machine.flush();
}

// The caller's time at a prompt: the warning once, and true once it is used
// up, told each time (a screen may have been drawn over it since).
bool CallTimeUsedUp(Terminal& terminal) {
  CallTime& time = terminal.call_time;
  const auto now = terminal.machine.now();
  switch (CallTimeEventAt(time, now)) {
    case CallTimeEvent::kWarning:
      time.warned = true;
      TellCaller(terminal, CallTimeWarning(time, now));
      break;
    case CallTimeEvent::kUsedUp:
      time.used_up = true;
      break;
    case CallTimeEvent::kNone:
      break;
  }
  if (time.used_up) TellCaller(terminal, kCallTimeUsedUp);
  return time.used_up;
}

// After the idle limit, each prompt tells why the call ends.
void TellIdleEnd(Terminal& terminal) {
  if (terminal.machine.idle_call_ended()) {
    TellCaller(terminal, IdleEndNotice(terminal.machine.idle_limit()));
  }
}

// The sooner of two waits in milliseconds (-1: none).
int SoonerWait(int a, int b) {
  return a < 0 ? b : b < 0 ? a : std::min(a, b);
}

}  // namespace

std::string IdleEndNotice(std::chrono::minutes limit) {
  const auto minutes = limit.count();
  return "No key for " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
         ": the call ends now.";
}

std::string CallerKey(std::string received) {
  const std::size_t length = FirstKeyExtent(received).length;
  if (IsTransferFrame(std::string_view(received).substr(0, length))) return {};
  if (received.size() >= 2 && received[0] == '\x1b' && received[1] != '\x1b') {
    // A whole sequence is one key or none, never a letter or a digit.
    return PcKeyOfSequence(std::string_view(received).substr(0, length));
  }
  received = received.substr(0, 1);
  // A NUL typed by the caller (Ctrl-@, a telnet CR NUL) is no key: it must
  // never pass for the carrier-lost key and end the call.
  if (received == kCarrierLostKey) return {};
  return received;
}

std::string WaitKey(Terminal& terminal, const std::function<void()>& before_waiting) {
  machine::Machine& machine = terminal.machine;
  const auto start = machine.now();
  for (;;) {
    if (CallTimeUsedUp(terminal)) return kCarrierLostKey;
    const bool caller_bytes =
        terminal.remote() && (!terminal.type_ahead.empty() || ReceiveReady(terminal));
    if (!caller_bytes && before_waiting) before_waiting();
    const std::string key = ReadLocalKey(machine);
    if (terminal.remote()) {
      if (CarrierPresent(terminal) == 0) {
        TellIdleEnd(terminal);
        return kCarrierLostKey;
      }
      if (!key.empty()) return key;
      if (caller_bytes || ReceiveReady(terminal)) {
        // Bytes that make no key (NUL, an unknown sequence, a transfer's
        // frame) neither end the wait nor restart the idle limit.
        std::string caller_key = CallerKey(TakeCallerKeyBytes(terminal));
        if (!caller_key.empty()) return caller_key;
        if (IdleMillisecondsLeft(machine, start) != 0) continue;
      }
    } else {
      if (!key.empty()) return key;
      // A hang-up signal ends a local call too, and so does a call that
      // has no keyboard at all: no key could ever end the wait.
      if (machine.hung_up() || machine.idle_call_ended() || !machine.keyboard_present()) {
        TellIdleEnd(terminal);
        return kCarrierLostKey;
      }
    }
    const int wait_ms = IdleMillisecondsLeft(machine, start);
    if (wait_ms == 0) {
      machine.end_idle_call();
      TellIdleEnd(terminal);
      return kCarrierLostKey;
    }
    machine.wait_for_input(
        CallerPortBase(terminal),
        SoonerWait(wait_ms, MillisecondsToCallTimeEvent(terminal.call_time, machine.now())));
  }
}

std::string InputNumber(Terminal& terminal, int row, int column, int max_digits, int initial) {
  machine::ScreenBuffer& screen = terminal.machine.screen();
  screen.set_cursor_shape(true, screen.cursor_start_line(), screen.cursor_end_line());
  std::string text = std::to_string(initial);
  PrintAt(terminal, text, row, column, 1, 33, 44);
  int end = column + static_cast<int>(text.size());
  PrintAt(terminal, "", row, end, 1, 33, 44);
  for (;;) {
    const std::string key = WaitKey(terminal);
    if (key == kCarrierLostKey) return kCarrierLostKey;
    if (key == kEsc) return {};
    if (key == kEnter) return text;
    // DEL is the backspace of most terminals today.
    if (key == kBackspace || key == kDelete) {
      if (end > column) {
        PrintAt(terminal, " ", row, end - 1, 1, 34, 44);
        PrintAt(terminal, "", row, end - 1, 1, 34, 44);
        text.pop_back();
        --end;
      }
    } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
      if (column + max_digits > end) {
        PrintAt(terminal, key, row, end, 1, 33, 44);
        text += key;
        ++end;
      }
    }
  }
}

void DiscardLocalKeys(Terminal& terminal) {
  // Bounded, in case a console keeps reporting keys.
  for (int i = 0; i < 4096 && terminal.machine.read_key(); ++i) {
  }
}

}  // namespace term
