/*
 * Puts text and colours on the caller's terminal and in the local screen buffer together. PrintAt
 * settles the position first, sends the caller an ANSI sequence with the text, then translates the
 * same colour codes to palette numbers and prints locally. The local cursor and colours live in
 * the machine's screen buffer, so they carry over from one call to the next. In a local call the
 * sending half is skipped.
 */
#include "term/screen_output.h"

#include <array>
#include <string>

#include "term/serial_port.h"

namespace term {
namespace {

// ANSI colour k (code 30 + k or 40 + k) to the PC palette. Yellow is 14 in
// every column, and a bold black background stays black.
constexpr std::array<int, 8> kNormal{0, 4, 2, 14, 1, 5, 3, 7};
constexpr std::array<int, 8> kBoldForeground{8, 12, 10, 14, 9, 13, 11, 15};
constexpr std::array<int, 8> kBoldBackground{0, 12, 10, 14, 9, 13, 11, 15};

// 34 with the bold foreground table gives k = 4 and colour 9; 38 gives k = 8 and so -1, which
// PrintAt takes as "keep the current colour".
int Translate(int ansi_code, int first_code, const std::array<int, 8>& table) {
  const int k = ansi_code - first_code;
  if (k < 0 || k > 7) return -1;
  return table[k];
}

}  // namespace

int LocalForeground(int ansi_code, int bold) {
  return Translate(ansi_code, 30, bold != 0 ? kBoldForeground : kNormal);
}

int LocalBackground(int ansi_code, int bold) {
  return Translate(ansi_code, 40, bold != 0 ? kBoldBackground : kNormal);
}

void PrintAt(Terminal& terminal, std::string_view text, int row, int column, int bold,
             int foreground, int background) {
  machine::ScreenBuffer& screen = terminal.machine.screen();
  if (row == 0) {
    row = screen.cursor_row();
    if (column == 0) column = screen.cursor_column();
  }
  // The caller gets the column as passed (a terminal reads 0 as 1).
  const std::string row_text = std::to_string(row);
  const std::string column_text = std::to_string(column);
  if (column == 0) column = 1;
  screen.move_cursor(row, column);

  if (terminal.remote()) {
    std::string out;
    // 24 covers the usual sequence: ESC[24;80H is 8 bytes and ESC[1;37;40m is 10.
    out.reserve(text.size() + 24);
    out += "\x1b[";
    out += row_text;
    out += ';';
    out += column_text;
    out += "H\x1b[";
    out += std::to_string(bold);
    out += ';';
    out += std::to_string(foreground);
    out += ';';
    out += std::to_string(background);
    out += 'm';
    out += text;
    SendRemote(terminal, out);
  }

  int local_foreground = LocalForeground(foreground, bold);
  int local_background = LocalBackground(background, bold);
  if (local_foreground < 0) local_foreground = screen.foreground();
  if (local_background < 0) local_background = screen.background();
  screen.set_colours(local_foreground, local_background);
  screen.print(text);
}

void ClearScreens(Terminal& terminal) {
  machine::ScreenBuffer& screen = terminal.machine.screen();
  screen.set_colours(7, 0);
  // The colour reset goes before the erase because many terminals fill erased cells with the
  // current background.
  if (terminal.remote()) SendRemote(terminal, "\x1b[0;37;40m\x1b[2J");
  screen.clear();
  screen.set_cursor_shape(true, 11, 12);
}

void ClearLocalScreen(Terminal& terminal) {
  machine::ScreenBuffer& screen = terminal.machine.screen();
  screen.set_colours(7, 0);
  screen.clear();
}

}  // namespace term
