#pragma once
// The local screen: 80 x 25 cells of character and attribute, laid out as PC
// screen memory (segment B800h), with a cursor, current colours and cursor
// shape. All local output goes here; a Console shows it.

#include <array>
#include <cstdint>
#include <string_view>

namespace machine {

class ScreenBuffer {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kBytesPerRow = kColumns * 2;

  ScreenBuffer();

  // Cell access; rows and columns count from 1.
  std::uint8_t character(int row, int column) const;
  std::uint8_t attribute(int row, int column) const;
  // A direct screen-memory write: cursor and colours stay untouched.
  void poke(int row, int column, std::uint8_t character, std::uint8_t attribute);

  // Teletype output at the cursor in the current colours; wraps at column 80
  // and scrolls at the bottom like the PC screen.
  void print(std::string_view text);
  void new_line();  // cursor to column 1 of the next row (scrolling at the bottom)
  void clear();     // every cell blank in the current colours, cursor at 1,1

  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  void move_cursor(int row, int column);

  int foreground() const { return foreground_; }  // 0..15
  int background() const { return background_; }  // 0..15 (8..15 shown bright)
  void set_colours(int foreground, int background);

  bool cursor_visible() const { return cursor_visible_; }
  int cursor_start_line() const { return cursor_start_; }
  int cursor_end_line() const { return cursor_end_; }
  void set_cursor_shape(bool visible, int start_line, int end_line);

  // Grows with every change, so a console knows when to redraw.
  std::uint64_t generation() const { return generation_; }
  const std::array<std::uint8_t, kRows * kBytesPerRow>& memory() const { return memory_; }

 private:
  std::uint8_t current_attribute() const;
  std::array<std::uint8_t, kRows * kBytesPerRow> memory_{};
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  bool cursor_visible_ = true;
  int cursor_start_ = 11;
  int cursor_end_ = 12;
  std::uint64_t generation_ = 0;
};

}  // namespace machine
