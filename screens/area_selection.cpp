/*
 * Runs the full-screen list in which the caller marks areas for the packet. Run loads the marks
 * from the user record, then takes one key at a time: ClassifyAreaKey names the action, and the
 * handler changes marks or moves the bar and notes what has to be repainted. Draw, handed to the
 * key wait as a callback, works off those notes. The marks go back to the user record only in
 * Save, so a lost carrier leaves the stored selection as it was.
 */
#include "screens/area_selection.h"

#include <algorithm>
#include <array>
#include <string>

#include "door/log.h"
#include "door/user_file.h"
#include "machine/host/clock.h"
#include "screens/cp437_text.h"
#include "term/input.h"
#include "term/screen_output.h"
#include "term/status_bar.h"

namespace screens {
namespace {

constexpr int kPageRows = 17;
// Page row r (1..17) stands on screen row r + 4. Draw and DrawPage write that 4 as a number, and
// DrawFrame the rows 4 and 22 of the frame, so they must change along with this.
constexpr int kFirstBoxRow = 5;
constexpr int kMarkColumn = 19;
constexpr int kNameColumn = 21;
constexpr int kNameWidth = 40;

struct Colours {
  int bold;
  int foreground;
  int background;
};
constexpr Colours kMarkColours{1, 33, 44};
constexpr Colours kNameColours{1, 37, 44};
constexpr Colours kHighlight{0, 30, 47};

void Print(term::Terminal& terminal, const std::string& text, int row, int column, Colours c) {
  term::PrintAt(terminal, text, row, column, c.bold, c.foreground, c.background);
}

// Area positions count from 1, and the current one is page_top_ + cursor_row_ - 1. page_top_ takes
// the values 1, 18, 35 and so on, and cursor_row_ stays within 1..17; the moves keep both so. With
// an empty list the current position is 1 while count() is 0, so code that reaches for an area
// must ask exists() first.
class AreaScreen {
 public:
  explicit AreaScreen(door::DoorState& state) : state_(state), terminal_(state.terminal) {}

  door::Flow Run() {
    term::ClearScreens(terminal_);
    term::DrawStatusMain(state_.machine.screen(), state_.status_values());
    DrawFrame();
    // The marks are rebuilt from the user record on each entry, replacing whatever an earlier
    // visit left in them.
    for (int n = 1; n <= count(); ++n) {
      area(n).mark = door::AreaSelected(state_.user, n) ? door::kAreaMarkSelected : ' ';
    }
    redraw_ = true;
    for (;;) {
      // Keys typed ahead are all taken before the screen shows where they
      // led: a flood of keys costs one drawing, not one each.
      const std::string key = term::WaitKey(terminal_, [this] { Draw(); });
      // Cleared for every key, even one that does nothing; the next Draw then repaints at least
      // the current row.
      drawn_ = false;
      switch (ClassifyAreaKey(key)) {
        case AreaKeyAction::kDown:
          Down();
          break;
        case AreaKeyAction::kUp:
          Up();
          break;
        case AreaKeyAction::kPageDown:
          // Page down keeps the row where it can: from area 10 of 40 it goes to 27, and of 20 it
          // stops at 20.
          MoveTo(std::min(current() + kPageRows, count()));
          break;
        case AreaKeyAction::kPageUp:
          MoveTo(std::max(current() - kPageRows, 1));
          break;
        case AreaKeyAction::kFirst:
          MoveTo(1);
          break;
        case AreaKeyAction::kLast:
          MoveTo(count());
          break;
        case AreaKeyAction::kToggle:
          Toggle();
          break;
        case AreaKeyAction::kSave:
          Save();
          return door::Flow::kMainMenu;
        case AreaKeyAction::kSelectAll:
          MarkAll(door::kAreaMarkSelected);
          break;
        case AreaKeyAction::kDeselectAll:
          MarkAll(' ');
          break;
        case AreaKeyAction::kCarrierLost:
          return door::Flow::kNormalExit;
        case AreaKeyAction::kNone:
          break;
      }
    }
  }

 private:
  int count() const { return static_cast<int>(state_.areas.size()); }
  // The position must be 1..count(); nothing is checked here.
  door::Area& area(int position) { return state_.areas[static_cast<std::size_t>(position - 1)]; }
  int current() const { return page_top_ + cursor_row_ - 1; }
  bool exists(int position) const { return position >= 1 && position <= count(); }

  char Mark(int position) { return exists(position) ? area(position).mark : ' '; }
  std::string Name(int position) {
    std::string name = exists(position) ? area(position).name : std::string();
    // Cuts as well as pads, so a printed name covers exactly the 40 columns and wipes a longer one
    // under it.
    name.resize(kNameWidth, ' ');
    return name;
  }
  bool NameBlank(int position) { return Name(position).find_first_not_of(' ') == std::string::npos; }

  void DrawFrame() {
    const Colours title{1, 37, 40};
    Print(terminal_, " Select the areas to include in the Packet: ", 2, 18, title);
    Print(terminal_, Cp437("'+' to select all the areas ■ '-' to deselect ■ 'Q' to quit"), 3, 11,
          title);
    const std::string rule(42, '\xC4');
    Print(terminal_, Cp437("┌≡") + rule + Cp437("≡┐"), 4, 17, kNameColours);
    const std::string side = Cp437("│");
    for (int row = kFirstBoxRow; row < kFirstBoxRow + kPageRows; ++row) {
      Print(terminal_, side + std::string(44, ' ') + side, row, 17, kNameColours);
    }
    Print(terminal_, Cp437("└≡") + rule + Cp437("≡┘"), 22, 17, kNameColours);
  }

  // What changed since the last drawing, then the bar on the current area.
  void Draw() {
    if (drawn_) return;
    drawn_ = true;
    if (redraw_) {
      DrawPage();
    } else {
      // Only noted rows are repainted. A row the bar left and came back to is skipped here, since
      // the highlighted print below covers it.
      for (int r = 1; r <= kPageRows; ++r) {
        const int a = page_top_ + r - 1;
        if (mark_changed_[r]) Print(terminal_, std::string(1, Mark(a)), r + 4, kMarkColumn, kMarkColours);
        if (bar_left_[r] && r != cursor_row_) Print(terminal_, Name(a), r + 4, kNameColumn, kNameColours);
      }
    }
    mark_changed_.fill(false);
    bar_left_.fill(false);
    // The current row is printed on every drawing, after the rows the bar left, so the bar ends up
    // as the last thing drawn.
    const int c = current();
    Print(terminal_, std::string(1, Mark(c)), cursor_row_ + 4, kMarkColumn, kMarkColours);
    Print(terminal_, Name(c), cursor_row_ + 4, kNameColumn, kHighlight);
    redraw_ = false;
  }

  void DrawPage() {
    for (int row = kFirstBoxRow; row < kFirstBoxRow + kPageRows; ++row) {
      const int a = page_top_ + row - kFirstBoxRow;
      // Two characters either way, so the mark ends right before kNameColumn (19 + 2 = 21). Rows
      // past the last area, and areas with a blank name, show no mark.
      const std::string mark = NameBlank(a) ? "  " : std::string(1, Mark(a)) + " ";
      Print(terminal_, mark, row, kMarkColumn, kMarkColours);
      Print(terminal_, Name(a), 0, 0, row - 4 == cursor_row_ ? kHighlight : kNameColours);
    }
  }

  // Must run before cursor_row_ changes, because it notes the row the bar is still on.
  void Unhighlight() { bar_left_[cursor_row_] = true; }

  // The bar to area `target` (1..count), on its own page.
  void MoveTo(int target) {
    // With no areas, the End key asks for 0 and Home for 1; both are refused here.
    if (!exists(target) || target == current()) return;
    // The first area of the target's page: for 20 it is 1 + 19 / 17 * 17 = 18, which puts the bar
    // on row 3.
    const int top = 1 + (target - 1) / kPageRows * kPageRows;
    if (top != page_top_) {
      page_top_ = top;
      redraw_ = true;
    } else {
      Unhighlight();
    }
    cursor_row_ = target - page_top_ + 1;
  }

  void Down() {
    if (current() >= count()) return;
    // A later area exists at this point, so the next page has at least its first row filled.
    if (cursor_row_ == kPageRows) {
      page_top_ += kPageRows;
      cursor_row_ = 1;
      redraw_ = true;
    } else {
      Unhighlight();
      ++cursor_row_;
    }
  }

  void Up() {
    if (current() <= 1) return;
    if (cursor_row_ == 1) {
      page_top_ -= kPageRows;
      // An earlier page is full by construction, so its row 17 holds an area.
      cursor_row_ = kPageRows;
      redraw_ = true;
    } else {
      Unhighlight();
      --cursor_row_;
    }
  }

  void Toggle() {
    const int c = current();
    // With no areas at all there is nothing to mark.
    if (!exists(c)) return;
    door::Area& a = area(c);
    a.mark = a.mark == door::kAreaMarkSelected ? ' ' : door::kAreaMarkSelected;
    // Noted before Down moves the row on. If Down turns the page, the full redraw takes the place
    // of this note.
    mark_changed_[cursor_row_] = true;
    // Stepping on lets repeated presses mark one area after another; on the last area the bar
    // stays.
    Down();
  }

  void MarkAll(char mark) {
    for (door::Area& a : state_.areas) a.mark = mark;
    redraw_ = true;
  }

  void Save() {
    // The marks must be in the user record before it is saved.
    StoreAreaMarks(state_.areas, state_.user);
    door::SaveUserRecord(state_);
    door::WriteLogLine(state_, " Changed his areas selection");
  }

  door::DoorState& state_;
  term::Terminal& terminal_;
  int page_top_ = 1;
  int cursor_row_ = 1;
  bool redraw_ = true;
  bool drawn_ = false;  // the screen shows the state since the last key
  // Rows 1..17 of the page since the last drawing: a mark changed, the bar left.
  std::array<bool, kPageRows + 1> mark_changed_{};
  // Both arrays are indexed by the row itself, so slot 0 stays unused.
  std::array<bool, kPageRows + 1> bar_left_{};
};

}  // namespace

door::Flow SelectAreas(door::DoorState& state) { return AreaScreen(state).Run(); }

AreaKeyAction ClassifyAreaKey(std::string_view key) {
  if (key == term::kCarrierLostKey) return AreaKeyAction::kCarrierLost;
  // Cursor and page keys come as the PC's scan codes from either side.
  const auto pc_key = [](char scan) { return std::string({'\0', scan}); };
  if (key == "2" || key == "6" || key == pc_key('P')) return AreaKeyAction::kDown;
  if (key == "8" || key == "4" || key == pc_key('H')) return AreaKeyAction::kUp;
  // The leading zero byte tells this key from a typed "Q", which saves and leaves.
  if (key == pc_key('Q')) return AreaKeyAction::kPageDown;
  if (key == pc_key('I')) return AreaKeyAction::kPageUp;
  if (key == pc_key('G')) return AreaKeyAction::kFirst;
  if (key == pc_key('O')) return AreaKeyAction::kLast;
  if (key == " " || key == term::kEnter) return AreaKeyAction::kToggle;
  // The hint says 'Q', and the main menu takes lower case too.
  if (key == term::kEsc || key == "Q" || key == "q") return AreaKeyAction::kSave;
  if (key == "+") return AreaKeyAction::kSelectAll;
  if (key == "-") return AreaKeyAction::kDeselectAll;
  return AreaKeyAction::kNone;
}

// Area i (from 0) owns bit i % 8 of bitmap byte i / 8: the tenth area, i = 9, is bit 1 of the
// second byte. Bits beyond the list keep their values.
void StoreAreaMarks(const std::vector<door::Area>& areas, door::DoorUser& user) {
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const std::size_t offset = door::DoorUser::kBitmapOffset + i / 8;
    // Areas whose bit would lie past the end of the record are not stored.
    if (offset >= user.record.size()) break;
    const auto bit = static_cast<std::uint8_t>(1u << (i % 8));
    if (areas[i].mark == door::kAreaMarkSelected) {
      user.record[offset] |= bit;
    } else {
      user.record[offset] &= static_cast<std::uint8_t>(~bit);
    }
  }
}

}  // namespace screens
