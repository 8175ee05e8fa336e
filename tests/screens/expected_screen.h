#pragma once
// The local screen a test expects, cell by cell (CP437 character and PC
// attribute), built from the same kind of table the screens are drawn from.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/console/screen_buffer.h"

namespace quiv_test {

class ExpectedScreen {
 public:
  ExpectedScreen() {
    for (auto& cell : cells_) cell = Cell{' ', 0x07};
  }

  // CP437 text from (row, column) in local colours; no wrap.
  void put(int row, int column, std::string_view cp437, int foreground, int background) {
    const auto attribute = static_cast<std::uint8_t>(background << 4 | foreground);
    for (const char c : cp437) {
      if (column >= 1 && column <= 80) {
        cells_[index(row, column)] = Cell{static_cast<std::uint8_t>(c), attribute};
      }
      ++column;
    }
  }

  std::uint8_t character(int row, int column) const { return cells_[index(row, column)].character; }
  std::uint8_t attribute(int row, int column) const { return cells_[index(row, column)].attribute; }

 private:
  struct Cell {
    std::uint8_t character;
    std::uint8_t attribute;
  };
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * 80 + (column - 1));
  }
  std::array<Cell, 25 * 80> cells_;
};

// One failure per differing row, showing both texts and the first differing cell.
inline void ExpectRows(const machine::ScreenBuffer& screen, const ExpectedScreen& expected,
                       int first_row, int last_row) {
  for (int row = first_row; row <= last_row; ++row) {
    std::string want;
    std::string got;
    int first_difference = 0;
    for (int column = 1; column <= 80; ++column) {
      want += static_cast<char>(expected.character(row, column));
      got += static_cast<char>(screen.character(row, column));
      if (first_difference == 0 && (expected.character(row, column) != screen.character(row, column) ||
                                    expected.attribute(row, column) != screen.attribute(row, column))) {
        first_difference = column;
      }
    }
    if (first_difference != 0) {
      const int c = first_difference;
      ADD_FAILURE() << "row " << row << ", first difference at column " << c << ": expected char "
                    << int(expected.character(row, c)) << " attr " << int(expected.attribute(row, c))
                    << ", got char " << int(screen.character(row, c)) << " attr "
                    << int(screen.attribute(row, c)) << "\n  expected: [" << want << "]\n  got:      ["
                    << got << "]";
    }
  }
}

}  // namespace quiv_test
