/*
 * Couples a program running on a pty with a libvterm screen that is fed lazily: output reaches the
 * screen when screen() is called, and the waits, row() and press() go through it. The waits poll,
 * so they work by repeatedly bringing the screen up to date and looking again.
 */
#include "tests/support/utf8_terminal.h"

#include <chrono>
#include <thread>

namespace quiv_test {

Utf8Terminal::Utf8Terminal(DoorOptions options, int rows, int cols) {
  options.line = CallerLine::kStdio;
  options.caller_rows = rows;
  options.caller_cols = cols;
  options.env.emplace("TERM", "xterm-256color");
  options.env.emplace("LC_ALL", "C.UTF-8");
  process_ = std::make_unique<DoorProcess>(options);
  screen_ = std::make_unique<VtermScreen>(ScreenMode::kUtf8Console, rows, cols);
}

// fed_ counts the bytes already shown, so each goes to a screen once: with fed_ at 100 and 130
// bytes received, the last 30 are fed.
void Utf8Terminal::pump() {
  const std::string& bytes = process_->caller_bytes();
  screen_->feed(std::string_view(bytes).substr(fed_));
  fed_ = bytes.size();
}

VtermScreen& Utf8Terminal::screen() {
  pump();
  return *screen_;
}

namespace {

template <typename Done>
bool poll_until(Done done, DoorProcess& process, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (done()) return true;
    // One last look after the deadline or the program's end, so that output arriving since the
    // previous check still counts.
    if (std::chrono::steady_clock::now() > deadline || !process.running()) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

bool Utf8Terminal::wait_for(std::string_view cp437, int timeout_ms) {
  return poll_until([&] { return screen().contains(cp437); }, *process_, timeout_ms);
}

bool Utf8Terminal::wait_for_reverse(int row, int col, int timeout_ms) {
  return poll_until([&] { return screen().cell(row, col).reverse; }, *process_, timeout_ms);
}

std::string Utf8Terminal::row(int row) {
  std::string text = screen().row_text(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void Utf8Terminal::press(Key key) { process_->send_caller(screen().key_bytes(key)); }
void Utf8Terminal::type(std::string_view bytes) { process_->send_caller(bytes); }

void Utf8Terminal::resize(int rows, int cols) {
  // The new screen first: the program may redraw before this returns.
  pump();
  // The pump above moved fed_ past the old output, which keeps it off this blank screen.
  screen_ = std::make_unique<VtermScreen>(ScreenMode::kUtf8Console, rows, cols);
  process_->set_caller_window_size(rows, cols);
}

}  // namespace quiv_test
