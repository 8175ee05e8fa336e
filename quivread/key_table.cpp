/*
 * Maps keys to actions for each view, and builds the help screen and the key bar. One table,
 * kBindings, serves both ActionFor and HelpLines, so a binding added there works and shows up in
 * the help together. The key bars are separate short lists, and a changed key must be changed
 * there by hand. Views are bits, and view_bit turns a ViewKind into the bit that the table rows
 * are tested against.
 */
#include "quivread/key_table.h"

#include <algorithm>
#include <initializer_list>

namespace quivread {
namespace {

// Which views a binding holds in.
enum Views : unsigned {
  // One bit a view, so that a row can name several: kListView | kFileView is 6. kAll is the sum of
  // the three, and a new view's bit must be added to it.
  kAreasView = 1,
  kListView = 2,  // an area's files, search hits, files since a date, the tags
  kFileView = 4,
  kAll = 7,
};

unsigned view_bit(ViewKind view) {
  switch (view) {
    case ViewKind::kAreas: return kAreasView;
    case ViewKind::kFile: return kFileView;
    // Every kind other than the areas and the single file shares the list's keys, and so would a
    // kind added to ViewKind later.
    default: return kListView;
  }
}

// Keeps the low five bits, which is how ASCII places the control characters: 'B' is 0x42 and gives
// 0x02, 'Z' is 0x5A and gives 0x1A.
constexpr char32_t Ctrl(char c) { return static_cast<char32_t>(c & 0x1F); }

struct Binding {
  Action action;
  unsigned views;
  // An initializer_list refers to its array and does not own it. The arrays behind kBindings last
  // as long as the table; a Binding built inside a function and copied out would be left without
  // its keys.
  std::initializer_list<Key> keys;
  const char* names;  // as the help screen shows them
  const char* what;
};

const Key kUpKey{KeyCode::kUp}, kDownKey{KeyCode::kDown}, kLeftKey{KeyCode::kLeft},
    kRightKey{KeyCode::kRight}, kPgUp{KeyCode::kPageUp}, kPgDn{KeyCode::kPageDown},
    kHomeKey{KeyCode::kHome}, kEndKey{KeyCode::kEnd}, kEnterKey{KeyCode::kEnter},
    kEsc{KeyCode::kEscape}, kBs{KeyCode::kBackspace}, kF1Key{KeyCode::kF1};

// The rows' order is the order of the help screen, and the first row that matches decides the
// action. No key stands twice within one view, but it may change meaning between views: Space
// pages down in the areas and tags in the other two, and 'q' quits from the areas but goes back
// elsewhere. `names` is plain text, not derived from `keys`, so the two are edited together.
const Binding kBindings[] = {
    {Action::kUp, kAll, {kUpKey, Char('k')}, "Up k", "one line up"},
    {Action::kDown, kAll, {kDownKey, Char('j')}, "Down j", "one line down"},
    {Action::kPageUp, kAreasView | kFileView, {kPgUp, Char(Ctrl('B')), Char('b')}, "PgUp Ctrl-B b", "a page up"},
    {Action::kPageUp, kListView, {kPgUp, Char(Ctrl('B')), Char('b')}, "PgUp Ctrl-B b", "a page up"},
    {Action::kPageDown, kAreasView, {kPgDn, Char(Ctrl('F')), Char(' ')}, "PgDn Ctrl-F Space", "a page down"},
    {Action::kPageDown, kListView | kFileView, {kPgDn, Char(Ctrl('F'))}, "PgDn Ctrl-F", "a page down"},
    {Action::kHome, kAll, {kHomeKey, Char('g'), Char('<')}, "Home g", "to the first line"},
    {Action::kEnd, kAll, {kEndKey, Char('G'), Char('>')}, "End G", "to the last line"},
    {Action::kOpen, kAreasView, {kEnterKey, kRightKey, Char('l')}, "Enter Right l", "open the area"},
    {Action::kOpen, kListView, {kEnterKey, kRightKey, Char('l')}, "Enter Right l", "the file's whole description"},
    {Action::kTagAndDown, kListView, {Char(' ')}, "Space", "tag or untag the file, then the next"},
    {Action::kTag, kFileView, {Char(' ')}, "Space", "tag or untag the file"},
    {Action::kSearch, kAll, {Char('/')}, "/", "search names and descriptions"},
    {Action::kNextHit, kAreasView | kListView, {Char('n')}, "n", "the next line the last search finds"},
    {Action::kPreviousHit, kAreasView | kListView, {Char('N')}, "N", "the line before that the last search finds"},
    {Action::kDate, kAll, {Char('d')}, "d", "only files dated on or after a date (empty: all)"},
    {Action::kTags, kAll, {Char('t')}, "t", "the tagged files, their bytes and download time"},
    {Action::kSpeed, kAll, {Char('s')}, "s", "the line speed for the download time (kept)"},
    {Action::kWrite, kAll, {Char('w')}, "w", "write the tag file for the BBS (elsewhere when it cannot be written)"},
    {Action::kTakeOffered, kAll, {Char('R')}, "R", "take back the tags another packet of the BBS left"},
    {Action::kSort, kListView, {Char('o')}, "o", "sort: by name, newest first, largest first, as listed"},
    {Action::kFilter, kAreasView | kListView, {Char('&')}, "&", "show only the rows that hold a text (empty: all)"},
    {Action::kWholeDescriptions, kListView, {Char('v')}, "v", "every line of each description, or the first only"},
    {Action::kEmptyAreas, kAreasView, {Char('e')}, "e", "hide or show the areas without files"},
    {Action::kBack, kListView | kFileView, {Char('q'), kEsc, kLeftKey, Char('h'), kBs}, "q Esc Left h", "back to the view before"},
    {Action::kQuit, kAreasView, {Char('q'), Char('Q')}, "q Q", "quit (asking first when tags are not written)"},
    {Action::kQuit, kListView | kFileView, {Char('Q')}, "Q", "quit (asking first when tags are not written)"},
    {Action::kHelp, kAll, {Char('?'), kF1Key}, "? F1", "this help"},
    {Action::kRedraw, kAll, {Char(Ctrl('L'))}, "Ctrl-L", "draw the screen again"},
    {Action::kSuspend, kAll, {Char(Ctrl('Z'))}, "Ctrl-Z", "suspend to the shell (fg comes back)"},
};

// The key bar of each view, in order of need, within 80 columns; every key
// is on the help screen.
const std::initializer_list<const char*> kAreasBar = {
    "?:help", "Enter:open", "/:find", "n:next", "d:date", "t:tags", "w:write", "q:quit"};
const std::initializer_list<const char*> kListBar = {
    "?:help", "Enter:open", "Space:tag", "/:find", "v:full", "t:tags", "w:write", "q:back", "Q:quit"};
const std::initializer_list<const char*> kFileBar = {
    "?:help", "Space:tag", "/:find", "d:date", "t:tags", "w:write", "q:back", "Q:quit"};

}  // namespace

Action ActionFor(ViewKind view, const Key& key) {
  const unsigned bit = view_bit(view);
  for (const Binding& binding : kBindings) {
    if (!(binding.views & bit)) continue;
    for (const Key& k : binding.keys) {
      if (k == key) return binding.action;
    }
  }
  // Also the answer for a key bound only in other views, such as 'v' among the areas.
  return Action::kNone;
}

std::vector<std::string> HelpLines(ViewKind view) {
  const unsigned bit = view_bit(view);
  std::vector<std::string> lines;
  for (const Binding& binding : kBindings) {
    if (!(binding.views & bit)) continue;
    std::string names = binding.names;
    // Pads the names to 20 columns so that the texts line up at column 24, counting the two-space
    // gaps. The max keeps resize from cutting longer names.
    names.resize(std::max<std::size_t>(names.size(), 20), ' ');
    lines.push_back("  " + names + "  " + binding.what);
  }
  return lines;
}

std::string KeyBar(ViewKind view, std::size_t width) {
  const unsigned bit = view_bit(view);
  const auto& items = bit == kAreasView ? kAreasBar : bit == kFileView ? kFileBar : kListBar;
  std::string bar;
  for (const char* item : items) {
    const std::string next = (bar.empty() ? " " : "  ") + std::string(item);
    // Stops at the first item that does not fit, even if a shorter one follows, so the bar is
    // always the beginning of its list. At width 20 the areas bar is " ?:help  Enter:open", 7 + 12
    // = 19 columns; "  /:find" would make it 27. Below 7 columns the bar is empty.
    if (bar.size() + next.size() > width) break;
    bar += next;
  }
  return bar;
}

}  // namespace quivread
