/*
 * Paints the menu from two tables of coloured text pieces, then waits for one key. A piece at row
 * 0 and column 0 follows the one before it, so the tables must be drawn in order. The title's
 * width, added up while it is drawn, sets the length of the shadow below it.
 */
#include "screens/main_menu.h"

#include <string>

#include "screens/cp437_text.h"
#include "term/input.h"
#include "term/screen_output.h"
#include "term/serial_port.h"
#include "term/status_bar.h"

namespace screens {
namespace {

struct MenuItem {
  const char* text;  // UTF-8 in the source, sent as CP437
  int row;
  int column;
  int bold;
  int foreground;
  int background;
};

// Row 0 and column 0: go on where the previous item ended.
constexpr MenuItem kTitle[] = {
    {"Q", 4, 15, 1, 34, 44},
    {"U", 0, 0, 1, 35, 44},
    {"I", 0, 0, 1, 37, 44},
    {"V", 0, 0, 1, 37, 44},
    {" - Quick Unattended Index Viewer ■ Version 2.10 ", 0, 0, 1, 37, 44},
    {"▄", 0, 0, 1, 37, 40},
};

// Each choice is split in three so that its letter alone gets colour 33. The padding keeps the
// right border in one column.
constexpr MenuItem kBox[] = {
    {"┌≡─────────────────────────≡┐", 9, 26, 1, 37, 44},
    {"│ [", 10, 26, 1, 37, 44},
    {"D", 0, 0, 1, 33, 44},
    {"]ownload files packet   │", 0, 0, 1, 37, 44},
    {"│ [", 11, 26, 1, 37, 44},
    {"U", 0, 0, 1, 33, 44},
    {"]pload a tag-file       │", 0, 0, 1, 37, 44},
    {"│ [", 12, 26, 1, 37, 44},
    {"C", 0, 0, 1, 33, 44},
    {"]onfiguration packet    │", 0, 0, 1, 37, 44},
    {"│ [", 13, 26, 1, 37, 44},
    {"H", 0, 0, 1, 33, 44},
    {"]elp                    │", 0, 0, 1, 37, 44},
    {"│ [", 14, 26, 1, 37, 44},
    {"Q", 0, 0, 1, 33, 44},
    {"]uit QUIV Door          │", 0, 0, 1, 37, 44},
    {"└≡─────────────────────────≡┘", 15, 26, 1, 37, 44},
    {"", 15, 26, 0, 30, 40},  // leaves the cursor on the corner, black on black
};

constexpr int kShadowRow = 5;
constexpr int kShadowStart = 17;

void Draw(term::Terminal& terminal, const MenuItem& item) {
  term::PrintAt(terminal, Cp437(item.text), item.row, item.column, item.bold, item.foreground,
                item.background);
}

}  // namespace

std::string MainMenu(door::DoorState& state) {
  term::Terminal& terminal = state.terminal;
  if (terminal.remote()) term::DrainRemote(terminal);
  term::ClearScreens(terminal);
  term::DrawStatusMain(state.machine.screen(), state.status_values());

  int half_block_column = kTitle[0].column;
  for (const MenuItem& item : kTitle) {
    Draw(terminal, item);
    // Counted in CP437 bytes, one to a column: ■ and ▄ take three bytes each in UTF-8 and would
    // make the shadow too long.
    half_block_column += static_cast<int>(Cp437(item.text).size());
  }
  // The sum is the column after the bar, 15 + 4 + 48 + 1 = 68, so the half block is at 67 and the
  // shadow gets 67 - 17 + 1 = 51 characters.
  --half_block_column;
  // The shadow under the bar runs up to the half block at its right end.
  const std::string shadow(static_cast<std::size_t>(half_block_column - kShadowStart + 1), '\xDF');
  term::PrintAt(terminal, shadow, kShadowRow, kShadowStart, 1, 37, 40);
  for (const MenuItem& item : kBox) Draw(terminal, item);

  std::string key = term::WaitKey(terminal);
  // WaitKey upper-cases local keys but returns a remote caller's letters as typed.
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

}  // namespace screens
