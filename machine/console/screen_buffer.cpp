/*
 * Keeps the screen as one flat array of character and attribute pairs. print() and new_line()
 * write at the cursor without a bounds check, which holds because each method that moves the
 * cursor leaves it on the screen; the calls that take a row and column from outside check or clamp
 * them.
 */
#include "machine/console/screen_buffer.h"

#include <algorithm>
#include <cstring>

namespace machine {
namespace {

constexpr std::uint8_t kBlank = ' ';

std::size_t CellOffset(int row, int column) {
  // Row 2, column 3 gives 160 + 4 = 164: the character's byte, with its attribute at 165.
  return static_cast<std::size_t>((row - 1) * ScreenBuffer::kBytesPerRow + (column - 1) * 2);
}

bool OnScreen(int row, int column) {
  return row >= 1 && row <= ScreenBuffer::kRows && column >= 1 && column <= ScreenBuffer::kColumns;
}

}  // namespace

ScreenBuffer::ScreenBuffer() {
  for (std::size_t i = 0; i < memory_.size(); i += 2) {
    memory_[i] = kBlank;
    // The colours already have their initial values here, so each cell starts as 0x07.
    memory_[i + 1] = current_attribute();
  }
}

std::uint8_t ScreenBuffer::current_attribute() const {
  // The background's high bit is bit 7, which this screen shows as a bright
  // background rather than as blinking.
  return static_cast<std::uint8_t>((background_ & 0x0F) << 4 | (foreground_ & 0x0F));
}

std::uint8_t ScreenBuffer::character(int row, int column) const {
  // Off the screen the answer is 0, not a blank.
  return OnScreen(row, column) ? memory_[CellOffset(row, column)] : 0;
}

std::uint8_t ScreenBuffer::attribute(int row, int column) const {
  return OnScreen(row, column) ? memory_[CellOffset(row, column) + 1] : 0;
}

void ScreenBuffer::poke(int row, int column, std::uint8_t character, std::uint8_t attribute) {
  // An ignored write leaves the generation alone, so it causes no redraw.
  if (!OnScreen(row, column)) return;
  const std::size_t offset = CellOffset(row, column);
  memory_[offset] = character;
  memory_[offset + 1] = attribute;
  ++generation_;
}

void ScreenBuffer::print(std::string_view text) {
  // Every byte is a glyph, control codes included, as a direct screen write
  // shows them; only the cursor moves like the BIOS teletype.
  const std::uint8_t attribute = current_attribute();
  for (const char c : text) {
    const std::size_t offset = CellOffset(cursor_row_, cursor_column_);
    memory_[offset] = static_cast<std::uint8_t>(c);
    memory_[offset + 1] = attribute;
    // Wraps as soon as column 80 is filled: 80 characters from column 1 leave the cursor at column
    // 1 of the next row, and on row 25 the screen scrolls at once.
    if (++cursor_column_ > kColumns) new_line();
  }
  ++generation_;
}

void ScreenBuffer::new_line() {
  cursor_column_ = 1;
  if (++cursor_row_ > kRows) {
    cursor_row_ = kRows;
    // Moves rows 2 to 25 up by one, 24 * 160 = 3840 bytes. The ranges overlap, so memcpy would not
    // do.
    std::memmove(memory_.data(), memory_.data() + kBytesPerRow, (kRows - 1) * kBytesPerRow);
    const std::uint8_t attribute = current_attribute();
    // Only the bottom row is blanked, in the colours current at the time of the scroll.
    for (std::size_t i = (kRows - 1) * kBytesPerRow; i < memory_.size(); i += 2) {
      memory_[i] = kBlank;
      memory_[i + 1] = attribute;
    }
  }
  ++generation_;
}

void ScreenBuffer::clear() {
  const std::uint8_t attribute = current_attribute();
  for (std::size_t i = 0; i < memory_.size(); i += 2) {
    memory_[i] = kBlank;
    memory_[i + 1] = attribute;
  }
  cursor_row_ = 1;
  cursor_column_ = 1;
  ++generation_;
}

void ScreenBuffer::move_cursor(int row, int column) {
  // Keeps the cursor in the range print() relies on: row 0 becomes 1, row 30 becomes 25.
  cursor_row_ = std::clamp(row, 1, kRows);
  cursor_column_ = std::clamp(column, 1, kColumns);
  ++generation_;
}

void ScreenBuffer::set_colours(int foreground, int background) {
  // Only the low four bits count, so 16 becomes 0.
  foreground_ = foreground & 0x0F;
  background_ = background & 0x0F;
  ++generation_;
}

void ScreenBuffer::set_cursor_shape(bool visible, int start_line, int end_line) {
  cursor_visible_ = visible;
  cursor_start_ = start_line;
  cursor_end_ = end_line;
  ++generation_;
}

}  // namespace machine
