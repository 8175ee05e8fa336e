#pragma once
// What a terminal shows, through libvterm: the caller's terminal or the
// sysop's console, 25 x 80 cells by default.
//
// kCp437Caller is a PC caller's 8-bit ANSI terminal: every byte 20h..FFh is
// a CP437 character and nothing else (no ISO C1 controls in 80h..9Fh, as on a
// PC with its screen font); bytes below 20h are controls. cell().ch gives the
// byte back. kUtf8Console is the console on an xterm-like terminal: UTF-8 in,
// mapped back to CP437 with UnicodeToCp437 (or '?' when CP437 has no such
// character; the code point is kept in Cell::code_point).
//
// Colours. Cell::ansi_fg / ansi_bg are the terminal's colour indexes as sent
// (0..7 for SGR 30..37 / 40..47, 8..15 for the bright forms, -1 for the
// terminal's default colour). The door's caller side sends "ESC[1;37;44m":
// libvterm keeps bold as an attribute and the index at 7, so a test of what
// the door meant compares the PC colour: Cell::fg / bg, the PC palette index
// 0..15, where bold or a bright index makes the foreground bright (bold + 37
// gives PC 15, bold + 33 gives PC 14 yellow, plain 33 gives PC 6 brown). The
// default colours count as PC 7 on PC 0. PcColour() does the same mapping for
// an expected value: EXPECT_EQ(cell.fg, PcColour(37, true)).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quiv_test {

enum class ScreenMode { kCp437Caller, kUtf8Console };

struct Cell {
  std::uint8_t ch = ' ';      // CP437 byte; an empty cell is a blank
  char32_t code_point = ' ';  // what the terminal holds (console: Unicode)
  int fg = 7;                 // PC colour 0..15
  int bg = 0;                 // PC colour 0..15
  int ansi_fg = -1;           // terminal colour index, -1 = default
  int ansi_bg = -1;
  bool bold = false;
  bool reverse = false;
};

struct CursorPos {
  int row = 1;  // 1-based, as in ESC[row;colH
  int col = 1;
};

// PC palette index for an ANSI colour code (30..37 / 40..47, or the index
// 0..7) and the bold flag, the mapping a PC ANSI driver uses.
int PcColour(int ansi_code, bool bold = false);

// Keys a test can press on a terminal, encoded the way the terminal's
// current modes say (cursor keys as ESC[A or ESC OA, F1 as ESC OP ...).
enum class Key {
  kUp, kDown, kLeft, kRight, kEnter, kEscape, kBackspace, kTab,
  kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
};

class VtermScreen {
 public:
  explicit VtermScreen(ScreenMode mode, int rows = 25, int cols = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  ScreenMode mode() const { return mode_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Bytes from the program, in any pieces.
  void feed(std::string_view bytes);

  // 1-based; a position off the screen gives a default blank cell.
  Cell cell(int row, int col) const;
  // The row's characters as CP437 bytes, always `cols` long.
  std::string row_text(int row) const;
  // The text of `count` cells from (row, col), clipped at the row's end.
  std::string text_at(int row, int col, int count) const;
  // True when some row holds the CP437 text (a text never spans two rows).
  bool contains(std::string_view cp437) const;
  CursorPos cursor() const;

  // Every row, numbered, with CP437 shown as UTF-8, plus the cursor: for
  // failure messages (EXPECT_TRUE(...) << screen.dump()).
  std::string dump() const;

  // The bytes the terminal sends for a key in its current modes.
  std::string key_bytes(Key key);
  // Bytes the terminal produced by itself (answers to status queries) since
  // the last call.
  std::string take_answers();

 private:
  struct Impl;
  ScreenMode mode_;
  int rows_;
  int cols_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quiv_test
