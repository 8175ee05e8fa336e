/*
 * Plays whole visits to the area selection screen and compares the pages, the saved user record
 * and the log with what is expected. A test first queues keys and checks on the console; they run
 * in that order only when SelectAreas is called, so the queue must be complete before that call.
 * Keys given with caller() come from the remote side and those given with key() from the local
 * keyboard. AreaPage builds a wanted page from a page start, a cursor row and a selection rule,
 * and the fixture compares it with the machine's screen in the middle of the run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/user_file.h"
#include "screens/area_selection.h"
#include "screens/cp437_text.h"
#include "tests/screens/expected_screen.h"
#include "tests/screens/screen_fixture.h"

namespace {

using quiv_test::DoorMachine;
using screens::Cp437;

// A local cursor key is two bytes, a zero and a scan code. The length must be given, since the
// zero would otherwise end the string at once.
const std::string kLocalDown("\0P", 2);
const std::string kLocalUp("\0H", 2);
const std::string kEsc(1, '\x1b');
constexpr const char* kLogEvent = " Changed his areas selection";

// The page as the screen must show it: areas "Area n", the selected ones
// with a check mark, the current one in the highlight bar.
quiv_test::ExpectedScreen AreaPage(int area_count, int page_top, int cursor_row,
                                   const std::function<bool(int)>& selected) {
  quiv_test::ExpectedScreen s;
  s.put(2, 18, " Select the areas to include in the Packet: ", 15, 0);
  s.put(3, 11, Cp437("'+' to select all the areas ■ '-' to deselect ■ 'Q' to quit"), 15, 0);
  s.put(4, 17, Cp437("┌≡──────────────────────────────────────────≡┐"), 15, 9);
  for (int row = 5; row <= 21; ++row) {
    s.put(row, 17, Cp437("│                                            │"), 15, 9);
    // Seventeen areas fit on a page: row 5 shows page_top and row 21 shows page_top + 16. Rows
    // past the last area stay blank but are still drawn, so with 18 areas the page from 18 has one
    // name and 16 empty rows.
    const int a = page_top + row - 5;
    std::string name = a <= area_count ? "Area " + std::to_string(a) : "";
    name.resize(40, ' ');
    const bool current = row - 4 == cursor_row;
    // The mark's two columns keep their own colours on the current row as well; the highlight bar
    // covers only the 40 columns of the name.
    s.put(row, 19, a <= area_count && selected(a) ? "\xFB " : "  ", 14, 9);
    if (current) {
      s.put(row, 21, name, 0, 7);
    } else {
      s.put(row, 21, name, 15, 9);
    }
  }
  s.put(22, 17, Cp437("└≡──────────────────────────────────────────≡┘"), 15, 9);
  return s;
}

bool All(int) { return true; }
bool None(int) { return false; }

// SetUp runs before a test calls set_areas. A new record has every bit set, so any number of areas
// chosen later starts out fully selected.
struct AreaTest : ::testing::Test {
  // A first-time caller: a new record in USERS.DAT, every area selected.
  void SetUp() override { door::FindOrCreateUserRecord(t.state); }

  // Checks, before the next step, that the screen shows this page.
  void expect_page(int page_top, int cursor_row, std::function<bool(int)> selected = All) {
    // The count is taken when the check is queued, so set_areas has to come first. The lambda
    // copies its values because it runs long after this call has returned.
    const int count = static_cast<int>(t.state.areas.size());
    t.console->check([this, count, page_top, cursor_row, selected] {
      SCOPED_TRACE(::testing::Message() << "page " << page_top << ", row " << cursor_row);
      quiv_test::ExpectRows(t.machine.screen(), AreaPage(count, page_top, cursor_row, selected), 1,
                            23);
    });
  }
  // The record as USERS.DAT holds it.
  std::string saved_record() {
    const std::string file = t.host_file("USERS.DAT");
    // Record numbers start at 1, so record 1 lies at offset 0. A file too short to hold the whole
    // record gives an empty string.
    const std::size_t start = (t.state.user.record_number - 1u) * door::DoorUser::kRecordSize;
    return file.size() >= start + door::DoorUser::kRecordSize
               ? file.substr(start, door::DoorUser::kRecordSize)
               : std::string();
  }

  DoorMachine t;
};

// The whole key string decides. A zero byte alone means a lost carrier, while a zero with a second
// byte is a local key, and an unlisted one such as "\0R" does nothing. Q works in both cases, but
// the letters A and B are not taken for the ends of the cursor sequences.
TEST(AreaKeys, AreComparedExactly) {
  using screens::AreaKeyAction;
  struct Case {
    std::string key;
    AreaKeyAction action;
  } cases[] = {
      {"2", AreaKeyAction::kDown},        {"6", AreaKeyAction::kDown},
      {kLocalDown, AreaKeyAction::kDown}, {"B", AreaKeyAction::kNone},
      {"8", AreaKeyAction::kUp},          {"4", AreaKeyAction::kUp},
      {kLocalUp, AreaKeyAction::kUp},     {"A", AreaKeyAction::kNone},
      {std::string("\0Q", 2), AreaKeyAction::kPageDown},
      {std::string("\0I", 2), AreaKeyAction::kPageUp},
      {std::string("\0G", 2), AreaKeyAction::kFirst},
      {std::string("\0O", 2), AreaKeyAction::kLast},
      {std::string("\0R", 2), AreaKeyAction::kNone},
      {" ", AreaKeyAction::kToggle},      {"\r", AreaKeyAction::kToggle},
      {kEsc, AreaKeyAction::kSave},       {"Q", AreaKeyAction::kSave},
      {"+", AreaKeyAction::kSelectAll},   {"-", AreaKeyAction::kDeselectAll},
      {std::string(1, '\0'), AreaKeyAction::kCarrierLost},
      {"q", AreaKeyAction::kSave},        {"b", AreaKeyAction::kNone},
      {"", AreaKeyAction::kNone},         {"C", AreaKeyAction::kNone},
      {std::string("\0K", 2), AreaKeyAction::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screens::ClassifyAreaKey(c.key), c.action) << "key [" << c.key << "]";
  }
}

TEST_F(AreaTest, SeventeenAreasFitOnePage) {
  t.set_areas(17);
  expect_page(1, 1);
  t.console->caller("\x1b[B");
  expect_page(1, 2);
  // One Down has already reached row 2, so 15 more end on row 17, the last area.
  for (int k = 0; k < 15; ++k) t.console->key(kLocalDown);
  expect_page(1, 17);
  t.console->caller("\x1b[B");  // Down on the last area does nothing
  expect_page(1, 17);
  t.console->caller("x").key(kEsc);
  EXPECT_EQ(screens::SelectAreas(t.state), door::Flow::kMainMenu);
  EXPECT_EQ(t.console->overruns, 0);
}

TEST_F(AreaTest, EighteenAreasPageDownAndBack) {
  t.set_areas(18);
  // "2" and "6" both move down: 16 moves lead from row 1 to row 17, still on the first page. The
  // next Down opens the page from 18, and Up from there returns to the bottom row of the page
  // before.
  for (int k = 0; k < 16; ++k) t.console->caller(k % 2 ? "2" : "6");
  expect_page(1, 17);
  t.console->key(kLocalDown);
  expect_page(18, 1);
  t.console->caller("2");  // nothing below area 18
  expect_page(18, 1);
  t.console->caller("\x1b[A");
  expect_page(1, 17);
  t.console->caller("8");
  expect_page(1, 16);
  t.console->key(kLocalUp).caller("4").caller("\x1b[A");
  expect_page(1, 13);
  t.console->key("q");  // the sysop's q is upper-cased and leaves
  EXPECT_EQ(screens::SelectAreas(t.state), door::Flow::kMainMenu);
  EXPECT_EQ(t.console->steps_left(), 0u);
  EXPECT_EQ(t.console->overruns, 0);
}

TEST_F(AreaTest, PlusOnPageThreeMarksEveryPage) {
  t.set_areas(40);
  t.console->caller("-");
  expect_page(1, 1, None);
  // 36 moves from area 1 reach area 37. Pages start at 1, 18 and 35, so that is row 3 of the third
  // page.
  for (int k = 0; k < 36; ++k) t.console->caller("\x1b[B");
  expect_page(35, 3, None);
  t.console->caller("+");
  expect_page(35, 3, All);
  // The loop looks at the areas themselves, since the screen shows only the last page and cannot
  // prove that "+" reached the first two.
  t.console->check([&] {
    for (const door::Area& area : t.state.areas) EXPECT_EQ(area.mark, door::kAreaMarkSelected);
  });
  t.console->key(kEsc);
  EXPECT_EQ(screens::SelectAreas(t.state), door::Flow::kMainMenu);
  EXPECT_EQ(t.console->overruns, 0);
}

TEST_F(AreaTest, FifteenHundredAreasEndOnAShortPage) {
  t.set_areas(1500);
  // 1499 moves end on area 1500. Page starts are 1 plus multiples of 17, the last being 1 + 88 *
  // 17 = 1497, which leaves four areas and the cursor on row 4.
  for (int k = 0; k < 1499; ++k) t.console->caller("6");
  expect_page(1497, 4);
  t.console->caller("6");
  expect_page(1497, 4);
  t.console->key(kEsc);
  EXPECT_EQ(screens::SelectAreas(t.state), door::Flow::kMainMenu);
  EXPECT_EQ(t.console->overruns, 0);
}

TEST_F(AreaTest, ToggleOnTheLastAreaKeepsTheHighlight) {
  t.set_areas(3);
  t.console->caller("\x1b[B").caller("\x1b[B");
  expect_page(1, 3);
  t.console->caller("\r");
  expect_page(1, 3, [](int a) { return a != 3; });
  t.console->key(" ");
  expect_page(1, 3);
  // A toggle also moves the cursor down one area, except on the last, where it stays. That is why
  // the two toggles of area 3 above needed no move between them, and why the cursor ends on row 3
  // here.
  t.console->key("8").caller(" ");  // toggle area 2, then Down onto area 3
  expect_page(1, 3, [](int a) { return a != 2; });
  t.console->key(kEsc);
  EXPECT_EQ(screens::SelectAreas(t.state), door::Flow::kMainMenu);
  EXPECT_EQ(t.console->overruns, 0);
}

// The hint says 'Q'; the caller's q leaves as the main menu's lower case does.
// Shift-A and Shift-B are letters, not cursor keys.
TEST_F(AreaTest, ACallersLowerCaseQLeavesAndCapitalsDoNotMove) {
  t.set_areas(3);
  t.console->caller("B").caller("b");
  expect_page(1, 1);
  // The first q already leaves the screen, so the Q stays unread and is the one step counted
  // below.
  t.console->caller("q").caller("Q");
  EXPECT_EQ(screens::SelectAreas(t.state), door::Flow::kMainMenu);
  EXPECT_EQ(t.console->steps_left(), 1u);
  EXPECT_EQ(t.console->overruns, 0);
}

// Area n has bit (n - 1) % 8, lowest first, in the byte at index 43 + (n - 1) / 8. After "-" and
// eight Downs the space selects area 9 alone, which is bit 0 of index 44. With 16 areas that byte
// becomes 0x01; with 9, areas 10 to 16 do not exist and their bits keep the 1 they had, giving
// 0xFF.
TEST_F(AreaTest, SavesTheMarksIntoTheBitmap) {
  struct Case {
    const char* label;
    int areas;
    std::string leave;
    std::uint8_t byte44, byte45;  // 1-based record positions
  } cases[] = {
      {"16 areas, only area 9", 16, "Q", 0x00, 0x01},
      {"9 areas: the bits beyond the count stay set", 9, kEsc, 0x00, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DoorMachine m;
    m.set_areas(c.areas);
    door::FindOrCreateUserRecord(m.state);  // a new record: every bit set
    ASSERT_EQ(m.state.user.record[43], 0xFF);
    m.console->caller("-");
    for (int k = 0; k < 8; ++k) m.console->caller("\x1b[B");
    m.console->caller(" ").caller(c.leave);
    EXPECT_EQ(screens::SelectAreas(m.state), door::Flow::kMainMenu);
    EXPECT_EQ(m.state.user.record[43], c.byte44);
    EXPECT_EQ(m.state.user.record[44], c.byte45);
    const std::string file = m.host_file("USERS.DAT");
    const std::size_t start = (m.state.user.record_number - 1u) * 300;
    ASSERT_GE(file.size(), start + 300);
    EXPECT_EQ(static_cast<std::uint8_t>(file[start + 43]), c.byte44);
    EXPECT_EQ(static_cast<std::uint8_t>(file[start + 44]), c.byte45);
    // Areas 17 to 24 are beyond both counts, so their byte must not change.
    EXPECT_EQ(static_cast<std::uint8_t>(file[start + 45]), 0xFF);
    EXPECT_NE(m.host_file("RA.LOG").find(kLogEvent), std::string::npos);
  }
}

TEST_F(AreaTest, LeavingWithoutChangesStillSavesAndLogs) {
  t.set_areas(5);
  const door::DoorUser::Record before = t.state.user.record;
  // Deleting the file makes the caller a first-time one again, now with five areas set. The new
  // record has to equal the earlier one, both in memory and on disk after the save.
  std::filesystem::remove(t.directory / "USERS.DAT");
  door::FindOrCreateUserRecord(t.state);
  t.console->key(kEsc);
  EXPECT_EQ(screens::SelectAreas(t.state), door::Flow::kMainMenu);
  EXPECT_EQ(t.state.user.record, before);
  EXPECT_EQ(saved_record(), std::string(before.begin(), before.end()));
  const std::string log = t.host_file("RA.LOG");
  EXPECT_NE(log.find(std::string("John Doe") + kLogEvent), std::string::npos) << log;
}

TEST_F(AreaTest, LostCarrierSavesNothing) {
  t.set_areas(5);
  const std::string before = saved_record();
  t.console->caller("-").caller(" ");
  // The carrier drops after the marks were changed but before the Q. The screen then ends with
  // kNormalExit instead of kMainMenu, and neither the record on disk nor the log shows the visit.
  t.console->check([&] { t.line->drop_carrier(); }).key("Q");
  EXPECT_EQ(screens::SelectAreas(t.state), door::Flow::kNormalExit);
  EXPECT_EQ(saved_record(), before);
  EXPECT_EQ(t.host_file("RA.LOG"), "");
}

// With a count of zero the page is blank, yet the bar still stands on row 1. Moving, toggling and
// selecting all must leave it there, and quitting is logged as usual.
TEST_F(AreaTest, NoAreasAtAll) {
  expect_page(1, 1);
  t.console->caller("\x1b[B").caller("\x1b[A").caller("\r").caller("+");
  expect_page(1, 1);
  t.console->caller("Q");
  EXPECT_EQ(screens::SelectAreas(t.state), door::Flow::kMainMenu);
  EXPECT_EQ(t.console->overruns, 0);
  EXPECT_NE(t.host_file("RA.LOG").find(kLogEvent), std::string::npos);
}

}  // namespace
