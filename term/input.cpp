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

std::uint16_t WaitPort(const Terminal& terminal) {
  return terminal.remote() ? static_cast<std::uint16_t>(terminal.port_base) : 0;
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
    terminal.machine.wait_for_input(WaitPort(terminal), static_cast<int>(left));
  }
  std::string taken = bytes.substr(0, key.length);
  bytes.erase(0, key.length);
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
  // Application cursor mode sends ESC "O" where the normal mode sends ESC "[".
  if (received.size() >= 3 && received[0] == '\x1b' && received[1] == 'O' && received[2] >= 'A' &&
      received[2] <= 'D') {
    received[1] = '[';
  }
  if (received.size() >= 2 && received[0] == '\x1b' && received[1] == '[') {
    received = received.substr(2, 1);
  }
  if (received.find('\x1b') != std::string::npos) {
    const bool only_escapes =
        std::all_of(received.begin(), received.end(), [](char c) { return c == '\x1b'; });
    received = only_escapes ? kEsc : std::string();
  }
  received = received.substr(0, 1);
  // A NUL typed by the caller (Ctrl-@, a telnet CR NUL) is no key: it must
  // never pass for the carrier-lost key and end the call.
  if (received == kCarrierLostKey) return {};
  return received;
}

std::string WaitKey(Terminal& terminal) {
  machine::Machine& machine = terminal.machine;
  const auto start = machine.now();
  for (;;) {
    if (CallTimeUsedUp(terminal)) return kCarrierLostKey;
    const std::string key = ReadLocalKey(machine);
    if (terminal.remote()) {
      if (CarrierPresent(terminal) == 0) {
        TellIdleEnd(terminal);
        return kCarrierLostKey;
      }
      if (!key.empty()) return key;
      if (!terminal.type_ahead.empty() || ReceiveReady(terminal)) break;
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
        WaitPort(terminal),
        SoonerWait(wait_ms, MillisecondsToCallTimeEvent(terminal.call_time, machine.now())));
  }
  return CallerKey(TakeCallerKeyBytes(terminal));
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
    if (key == kBackspace) {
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
