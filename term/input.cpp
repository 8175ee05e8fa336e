#include "term/input.h"

#include <algorithm>
#include <chrono>

#include "term/screen_output.h"
#include "term/serial_port.h"

namespace term {
namespace {

// How long a lone ESC, or ESC "[" / ESC "O", waits for the rest of its
// sequence: far longer than three bytes take on any line, short enough that
// a lone ESC still feels immediate.
constexpr auto kSequenceWait = std::chrono::milliseconds(50);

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

bool AwaitsRestOfSequence(const std::string& key) {
  return key == kEsc || key == "\x1b[" || key == "\x1bO";
}

// Reads what the caller sent, waiting a little for the rest of a sequence
// that has only begun to arrive.
std::string ReadCallerKeyBytes(Terminal& terminal) {
  std::string key = DrainRemote(terminal);
  const auto deadline = std::chrono::steady_clock::now() + kSequenceWait;
  while (AwaitsRestOfSequence(key) && !terminal.machine.hung_up()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    if (!ReceiveReady(terminal)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
      terminal.machine.wait_for_input(WaitPort(terminal), static_cast<int>(left));
      if (!ReceiveReady(terminal)) continue;
    }
    key += DrainRemote(terminal);
  }
  return key;
}

}  // namespace

std::string CallerKey(std::string received) {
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
  for (;;) {
    const std::string key = ReadLocalKey(machine);
    if (terminal.remote()) {
      if (CarrierPresent(terminal) == 0) return kCarrierLostKey;
      if (!key.empty()) return key;
      if (ReceiveReady(terminal)) break;
    } else {
      if (!key.empty()) return key;
      // A hang-up signal ends a local call too, instead of a wait for ever.
      if (machine.hung_up()) return kCarrierLostKey;
    }
    machine.wait_for_input(WaitPort(terminal), -1);
  }
  return CallerKey(ReadCallerKeyBytes(terminal));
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
