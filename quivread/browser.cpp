#include "quivread/browser.h"

#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <ctime>
#include <filesystem>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <string>

#include "quivread/browser_model.h"
#include "quivread/commands.h"
#include "quivread/key_table.h"
#include "quivread/keys.h"
#include "quivread/line_speed.h"
#include "quivread/packet_shelf.h"
#include "reader/bad_packet.h"
#include "reader/display_text.h"
#include "reader/search.h"
#include "reader/state_file.h"
#include "reader/text.h"

namespace quivread {
namespace {

using reader::PadLeft;
using reader::PadRight;

std::string fit(const std::string& text, std::size_t width) { return reader::FitColumns(text, width); }

// Packet text (CP437) for this terminal, its escape sequences left out.
std::string shown(const BrowserModel& model, std::string_view cp437) {
  const std::string plain = reader::WithoutEscapes(cp437);
  return model.ascii_text() ? reader::Ascii(plain) : reader::Utf8(plain);
}

// The last character of a UTF-8 text taken off.
void drop_last(std::string& text) {
  while (!text.empty()) {
    const bool lead = (static_cast<unsigned char>(text.back()) & 0xC0) != 0x80;
    text.pop_back();
    if (lead) return;
  }
}

// The screen's rows: the title, the column headings, the list, a message
// line, the key bar.
struct Layout {
  int rows = 0;
  int cols = 0;
  std::size_t list_height() const { return rows > 4 ? static_cast<std::size_t>(rows - 4) : 1; }
};

Layout layout() {
  Layout l;
  getmaxyx(stdscr, l.rows, l.cols);
  return l;
}

void put_line(int row, const std::string& text, int cols, attr_t attributes = A_NORMAL) {
  attrset(attributes);
  mvaddstr(row, 0, fit(text, static_cast<std::size_t>(cols)).c_str());
  attrset(A_NORMAL);
}

std::string where(const BrowserModel& model) {
  const View& view = model.view();
  std::string text;
  switch (view.kind) {
    case ViewKind::kAreas: text = "Areas"; break;
    case ViewKind::kArea: text = "Area " + std::to_string(view.area) + ": " + shown(model, model.packet().area(view.area)->name); break;
    case ViewKind::kSearch:
      text = "Search \"" + shown(model, view.text) + "\"";
      if (view.area != 0) text += " in area " + std::to_string(view.area);
      break;
    case ViewKind::kNewer: text = "All files"; break;
    case ViewKind::kTags: text = "Tagged files"; break;
    case ViewKind::kFile: text = shown(model, model.packet().file(view.record).name); break;
  }
  if (!view.filter.empty()) text += " holding \"" + shown(model, view.filter) + "\"";
  if (model.newer()) text += " since " + reader::DateText(*model.newer());
  return " " + shown(model, model.packet().bbs_name()) + " | " + text;
}

// The right of the title: the position in the list and the tags; the title
// is cut to leave room for it.
std::string title_right(const BrowserModel& model) {
  const View& view = model.view();
  std::string right;
  const std::size_t total = model.row_count(view);
  if (view.kind != ViewKind::kFile && total > 0) {
    right = std::to_string(view.bar + 1) + "/" + std::to_string(total) + "  ";
  }
  right += "Tags: " + std::to_string(model.tags().size()) + (model.unsaved() ? " (not written)" : "");
  if (model.tagged_bytes() > 0) {
    right += " " + reader::SizeText(static_cast<std::uint32_t>(std::min<std::uint64_t>(model.tagged_bytes(), UINT32_MAX))) +
             " ~" + DownloadTime(model.tagged_bytes(), model.line_speed());
  }
  return right + " ";
}

// A single area's list leaves the area column out.
bool shows_area_column(const View& view) { return view.kind != ViewKind::kArea; }

std::string heading(const View& view) {
  switch (view.kind) {
    case ViewKind::kAreas:
      return PadLeft("Area", 6) + "  " + PadRight("Chosen", 6) + PadLeft("Files", 7) + "  " +
             PadLeft("Tagged", 6) + "  Name";
    case ViewKind::kFile: return "";
    default:
      return std::string("  ") + (shows_area_column(view) ? " Area  " : "") +
             "Name            Size  Date        Description";
  }
}

std::string area_line(const BrowserModel& model, const reader::Area& area) {
  const std::uint32_t tagged = model.tags_in_area(area.position);
  return PadLeft(std::to_string(area.position), 6) + "  " + (area.selected ? "yes   " : "      ") +
         PadLeft(std::to_string(model.files_shown(area)), 7) + "  " + PadLeft(tagged ? std::to_string(tagged) : "", 6) +
         "  " + shown(model, area.name);
}

// A list row, and the columns of a search's match in it to highlight.
struct ListLine {
  std::string text;
  std::size_t match_column = 0;
  std::size_t match_length = 0;
};

ListLine file_line(const BrowserModel& model, const View& view, const Row& row) {
  const std::string area = shows_area_column(view) ? PadLeft(std::to_string(row.tag.area), 5) + "  " : "";
  if (row.record == 0) {
    return {(model.tagged(row) ? "* " : "  ") + area + fit(shown(model, row.tag.name), 12) + "  (not in this packet)"};
  }
  const reader::FileEntry entry = model.packet().file(row.record);
  // "*" tagged, "+" new since the previous packet of the BBS.
  const std::string mark = std::string(model.tagged(row) ? "*" : " ") + (model.is_new(entry) ? "+" : " ");
  std::string text;
  if (entry.desc_count > 0) text = reader::WithoutEscapes(model.packet().description_line(entry.first_desc));
  const std::string head = mark + area + fit(shown(model, entry.name), 12) + "  " + PadLeft(reader::SizeText(entry.size), 6) +
                           "  " + reader::DateText(entry.date) + "  ";
  ListLine result{head + shown(model, text)};
  // A search's text marked where the row shows it; a line further down
  // that holds it is drawn under the row.
  const std::string folded = view.kind == ViewKind::kSearch ? reader::FoldCase(view.text) : "";
  if (folded.empty()) return result;
  if (const std::size_t at = reader::FindFolded(entry.name, folded); at != std::string_view::npos) {
    result.match_column = reader::Columns(mark + area) + at;
  } else if (const std::size_t in_line = reader::FindFolded(text, folded); in_line != std::string_view::npos) {
    // Columns as shown: an ASCII letter for a CP437 one may be two.
    result.match_column = reader::Columns(head) + reader::Columns(shown(model, text.substr(0, in_line)));
  } else {
    return result;
  }
  result.match_length = reader::Columns(shown(model, folded));
  return result;
}

std::string file_text_line(const BrowserModel& model, std::uint32_t record, std::size_t index) {
  const reader::FileEntry entry = model.packet().file(record);
  const reader::Area* area = model.packet().area(entry.area);
  const bool tagged = model.tags().contains({entry.area, std::string(entry.name)});
  switch (index) {
    case 0: return " " + shown(model, entry.name) + (tagged ? "   (tagged)" : "");
    case 1: return " Area " + std::to_string(entry.area) + ": " + (area ? shown(model, area->name) : "");
    case 2: return " " + std::to_string(entry.size) + " bytes, " + reader::DateText(entry.date);
    default: return "";  // the description is drawn by draw_description_line
  }
}

// The curses colour pair of an ANSI foreground and background (-1: the
// terminal's own), made when first asked for; 0 where there are no colours.
short colour_pair(int foreground, int background) {
  if (!has_colors() || (foreground < 0 && background < 0)) return 0;
  const int pair = 1 + (foreground + 1) + 9 * (background + 1);
  if (pair >= COLOR_PAIRS) return 0;
  // ANSI's order is curses' order: black red green yellow blue magenta cyan white.
  init_pair(static_cast<short>(pair), static_cast<short>(foreground), static_cast<short>(background));
  return static_cast<short>(pair);
}

// A description line as its colour sequences ask, when the terminal has
// colours; the sequences themselves never reach it.
void draw_description_line(const BrowserModel& model, int row, std::string_view cp437, int cols,
                           std::size_t column = 1) {
  for (const reader::ColourRun& run : reader::ColourRuns(cp437)) {
    if (column >= static_cast<std::size_t>(cols)) break;
    const std::string text = model.ascii_text() ? reader::Ascii(run.text) : reader::Utf8(run.text);
    const std::size_t width = std::min(reader::Columns(text), static_cast<std::size_t>(cols) - column);
    attrset((run.bold ? A_BOLD : A_NORMAL) | COLOR_PAIR(colour_pair(run.foreground, run.background)));
    mvaddstr(row, static_cast<int>(column), fit(text, width).c_str());
    column += width;
  }
  attrset(A_NORMAL);
}

void mark_match(int row, std::size_t column, std::size_t length, int cols, attr_t attributes) {
  if (length == 0 || column >= static_cast<std::size_t>(cols)) return;
  mvchgat(row, static_cast<int>(column), static_cast<int>(length), attributes | A_BOLD | A_UNDERLINE, 0, nullptr);
}

// The description lines the model puts under a file list's row, from
// `first_row` on, at most `room` of them; how many were drawn.
std::size_t draw_lines_under(const BrowserModel& model, const View& view, std::size_t index, int first_row,
                             std::size_t room, int cols) {
  const std::vector<std::uint32_t> under = model.lines_under(view, index);
  if (under.empty() || room == 0) return 0;
  const auto lines = reader::TrimmedIndents(model.packet().description(model.packet().file(view.rows[index].record)));
  // Under the description column, or further left so the widest line shows
  // whole; one column for them all, so a box drawn across them stays a box.
  std::size_t widest = 0;
  for (const std::uint32_t line : under) widest = std::max(widest, reader::Columns(shown(model, lines[line])));
  const std::size_t name_column = 2 + (shows_area_column(view) ? 7 : 0);
  const std::size_t description_column = name_column + 12 + 2 + 6 + 2 + 10 + 2;
  const std::size_t width = static_cast<std::size_t>(cols);
  const std::size_t column = std::max(name_column, std::min(description_column, width > widest ? width - widest : 0));
  const std::string folded = view.kind == ViewKind::kSearch ? reader::FoldCase(view.text) : "";
  std::size_t drawn = 0;
  for (; drawn < under.size() && drawn < room; ++drawn) {
    const int row = first_row + static_cast<int>(drawn);
    const std::string_view line = lines[under[drawn]];
    draw_description_line(model, row, line, cols, column);
    if (folded.empty()) continue;
    const std::string plain = reader::WithoutEscapes(line);
    if (const std::size_t at = reader::FindFolded(plain, folded); at != std::string_view::npos) {
      mark_match(row, column + reader::Columns(shown(model, plain.substr(0, at))),
                 reader::Columns(shown(model, folded)), cols, A_NORMAL);
    }
  }
  return drawn;
}

void draw_title(const std::string& left, const std::string& right, int cols) {
  const std::size_t width = static_cast<std::size_t>(cols);
  const std::size_t right_columns = std::min(reader::Columns(right), width);
  put_line(0, fit(left, width - right_columns) + right, cols, A_REVERSE);
}

// The message row shows `bottom` when given (a prompt), else the model's.
void draw(const BrowserModel& model, const std::string* bottom = nullptr) {
  const Layout l = layout();
  erase();
  const View& view = model.view();
  draw_title(where(model), title_right(model), l.cols);
  put_line(1, heading(view), l.cols, A_BOLD);
  const std::size_t height = l.list_height();
  const std::size_t total = model.row_count(view);
  std::size_t used = 0;
  for (std::size_t index = view.top; used < height && index < total; ++index) {
    const int row = static_cast<int>(used) + 2;
    ListLine line;
    bool bar = index == view.bar;
    if (view.kind == ViewKind::kAreas) {
      line.text = area_line(model, model.area_row(index));
    } else if (view.kind == ViewKind::kFile) {
      line.text = file_text_line(model, view.record, index);
      bar = false;
    } else {
      line = file_line(model, view, view.rows[index]);
    }
    const attr_t attributes = bar ? A_REVERSE : A_NORMAL;
    put_line(row, line.text, l.cols, attributes);
    if (view.kind == ViewKind::kFile && index >= 4) {
      const auto lines = reader::TrimmedIndents(model.packet().description(model.packet().file(view.record)));
      draw_description_line(model, row, lines[index - 4], l.cols);
    }
    mark_match(row, line.match_column, line.match_length, l.cols, attributes);
    ++used;
    used += draw_lines_under(model, view, index, row + 1, height - used, l.cols);
  }
  if (total == 0) put_line(2, view.kind == ViewKind::kAreas ? " No areas." : " No files.", l.cols);
  put_line(l.rows - 2, " " + (bottom ? *bottom : model.message()), l.cols, A_BOLD);
  put_line(l.rows - 1, KeyBar(view.kind, static_cast<std::size_t>(l.cols)), l.cols, A_REVERSE);
}

// A key from the terminal, read raw: the escape sequences are parsed here
// so they mean the same on every TERM. nullopt when the terminal has gone.
std::optional<Key> read_key() {
  for (;;) {
    wint_t value = 0;
    const int kind = get_wch(&value);
    if (kind == ERR) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (kind == KEY_CODE_YES) return Key{value == KEY_RESIZE ? KeyCode::kResize : KeyCode::kUnknown};
    if (value != 27) return KeyOfChar(static_cast<char32_t>(value));
    // The rest of a sequence follows at once; a lone Esc is followed by nothing.
    std::string rest;
    timeout(50);
    Sequence sequence;
    while (!sequence.complete) {
      if (get_wch(&value) != OK) break;
      rest += static_cast<char>(value < 0x80 ? value : '?');
      sequence = ParseEscapeSequence(rest);
    }
    timeout(-1);
    if (sequence.last_is_own_key) unget_wch(value);
    if (sequence.complete) return sequence.key;
    return Key{rest.empty() ? KeyCode::kEscape : KeyCode::kUnknown};
  }
}

// Ctrl-Z: the terminal given back until the shell's fg.
void suspend() {
  endwin();
  kill(getpid(), SIGTSTP);
  refresh();
  clearok(stdscr, TRUE);
}

// A line typed at the message row, the whole screen drawn behind it (also
// after a resize); nullopt when the caller presses Esc. Tab switches between
// the questions, when there are two; `chosen` says which was shown last.
std::optional<std::string> prompt(const BrowserModel& model, const std::vector<std::string>& questions,
                                  std::size_t* chosen = nullptr, std::string answer = "") {
  std::size_t shown = 0;
  for (;;) {
    const std::string line = questions[shown] + answer;
    draw(model, &line);
    const Layout l = layout();
    move(l.rows - 2, std::min<int>(l.cols - 1, static_cast<int>(1 + reader::Columns(line))));
    curs_set(1);
    refresh();
    const std::optional<Key> key = read_key();
    curs_set(0);
    if (!key) return std::nullopt;
    switch (key->code) {
      case KeyCode::kEscape: return std::nullopt;
      case KeyCode::kEnter:
        if (chosen) *chosen = shown;
        return answer;
      case KeyCode::kBackspace: drop_last(answer); break;
      case KeyCode::kTab: shown = (shown + 1) % questions.size(); break;
      case KeyCode::kChar:
        if (key->ch >= 0x20) {
          char bytes[MB_LEN_MAX];
          std::mbstate_t state{};
          const std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(key->ch), &state);
          if (length != static_cast<std::size_t>(-1)) answer.append(bytes, length);
        }
        break;
      default: break;
    }
  }
}

// One key for a question: y or n; Esc (or the terminal gone) is nullopt.
std::optional<bool> ask(const BrowserModel& model, const std::string& question) {
  for (;;) {
    draw(model, &question);
    refresh();
    const std::optional<Key> key = read_key();
    if (!key || key->code == KeyCode::kEscape) return std::nullopt;
    if (key->code != KeyCode::kChar) continue;
    if (key->ch == 'y' || key->ch == 'Y') return true;
    if (key->ch == 'n' || key->ch == 'N') return false;
  }
}

// Quitting with tags the tag file lacks: y writes it, n leaves, Esc stays.
bool may_quit(BrowserModel& model) {
  if (!model.unsaved()) return true;
  const auto answer = ask(model, "Tags not written to " + model.tag_file().filename().string() +
                                     ". Write them now? (y/n, Esc stays)");
  if (!answer) return false;
  return *answer ? model.write_tags() : true;
}

// The keys of a view, until q, Esc, ? or F1.
void help(const BrowserModel& model) {
  std::vector<std::string> lines = {"", "  Keys of this view:", ""};
  for (std::string& line : HelpLines(model.view().kind)) lines.push_back(std::move(line));
  lines.push_back("");
  lines.push_back("  * marks a tagged file, + a file new since your previous packet of this BBS.");
  lines.push_back("  Tags are kept between runs; w writes the tag file to upload at the BBS.");
  std::size_t top = 0;
  for (;;) {
    const Layout l = layout();
    const std::size_t height = l.list_height() + 1;
    const std::size_t last_top = lines.size() > height ? lines.size() - height : 0;
    top = std::min(top, last_top);
    erase();
    draw_title(" quivread | Help", "", l.cols);
    for (std::size_t i = 0; i < height && top + i < lines.size(); ++i) {
      put_line(static_cast<int>(i) + 1, lines[top + i], l.cols);
    }
    put_line(l.rows - 1, fit(" Up/Down:scroll  q:back", static_cast<std::size_t>(l.cols)), l.cols, A_REVERSE);
    refresh();
    const std::optional<Key> key = read_key();
    if (!key) return;
    switch (ActionFor(ViewKind::kFile, *key)) {
      case Action::kUp: top = top > 0 ? top - 1 : 0; break;
      case Action::kDown: top = std::min(top + 1, last_top); break;
      case Action::kPageUp: top = top > height ? top - height : 0; break;
      case Action::kPageDown: top = std::min(top + height, last_top); break;
      case Action::kBack:
      case Action::kHelp:
      case Action::kQuit: return;
      case Action::kRedraw: clearok(stdscr, TRUE); break;
      default: break;
    }
  }
}

void search(BrowserModel& model) {
  const std::uint16_t area = model.search_area();
  std::vector<std::string> questions = {"Search every area: "};
  if (area != 0) questions.insert(questions.begin(), "Search area " + std::to_string(area) + " (Tab: every area): ");
  std::size_t chosen = 0;
  const auto text = prompt(model, questions, &chosen);
  if (!text || text->empty()) return;
  if (const auto cp437 = reader::Cp437(*text)) {
    model.search(*cp437, area != 0 && chosen == 0 ? area : 0);
  } else {
    model.set_message("No file holds a character the packet cannot show.");
  }
}

void ask_speed(BrowserModel& model) {
  const auto text = prompt(model, {"Line speed for the download time (33.6k, 2400, 1M; now " +
                                   SpeedText(model.line_speed()) + "): "});
  if (!text || text->empty()) return;
  if (const auto speed = ParseSpeed(*text)) {
    model.set_line_speed(*speed);
  } else {
    model.set_message("Not a speed: " + *text + " (say 33.6, 2400 or 1.5M)");
  }
}

void ask_filter(BrowserModel& model) {
  const auto text = prompt(model, {"Show only the rows that hold (empty: all): "}, nullptr, "");
  if (!text) return;
  if (const auto cp437 = reader::Cp437(*text)) {
    model.set_filter(*cp437);
  } else {
    model.set_message("No row holds a character the packet cannot show.");
  }
}

void ask_date(BrowserModel& model) {
  const auto text = prompt(model, {"Files dated on or after (YYYY-MM-DD, empty: all): "});
  if (!text) return;
  if (text->empty()) {
    model.set_newer(std::nullopt);
  } else if (const auto date = reader::ParseDate(*text)) {
    model.set_newer(date);
  } else {
    model.set_message("Not a date: " + *text);
  }
}

// The tag file where the caller says, when it cannot go beside the packet
// (a read-only directory, a CD).
void write_tags(BrowserModel& model) {
  if (model.write_tags()) return;
  const std::string failure = model.message();
  const char* home = std::getenv("HOME");
  const auto directory = prompt(model, {"The tag file cannot go there. Write it to: "}, nullptr, home ? home : "");
  if (!directory || directory->empty()) {
    model.set_message(failure);
    return;
  }
  model.set_tag_directory(*directory);
  model.write_tags();
}

struct Curses {
  explicit Curses(SCREEN* screen) : screen_(screen) {
    raw();
    noecho();
    // Keys are read raw and their sequences parsed by read_key.
    keypad(stdscr, FALSE);
    curs_set(0);
    if (has_colors()) {
      start_color();
      use_default_colors();
    }
  }
  ~Curses() {
    endwin();
    delscreen(screen_);
  }
  SCREEN* screen_;
};

// How the caller left a packet: out of the program, or back to the list of
// packets it came from.
enum class Leave { kQuit, kBackToList };

Leave run(BrowserModel& model, bool from_list) {
  for (;;) {
    const Layout l = layout();
    const std::size_t page = l.list_height();
    model.fit(page);
    draw(model);
    refresh();
    const std::optional<Key> key = read_key();
    // A terminal that has gone gives nothing for ever; the tags are kept already.
    if (!key) {
      model.save_position();
      return Leave::kQuit;
    }
    if (key->code == KeyCode::kResize) {
      clearok(stdscr, TRUE);
      continue;
    }
    const Action action = ActionFor(model.view().kind, *key);
    if (action != Action::kNone) model.set_message("");
    switch (action) {
      case Action::kUp: model.move(-1, page); break;
      case Action::kDown: model.move(1, page); break;
      case Action::kPageUp: model.page(-1, page); break;
      case Action::kPageDown: model.page(1, page); break;
      case Action::kHome: model.home(page); break;
      case Action::kEnd: model.end(page); break;
      case Action::kOpen: model.enter(); break;
      case Action::kBack: model.back(); break;
      case Action::kTag: model.toggle_tag(); break;
      case Action::kTagAndDown:
        model.toggle_tag();
        model.move(1, page);
        break;
      case Action::kSearch: search(model); break;
      case Action::kNextHit: model.next_hit(page); break;
      case Action::kPreviousHit: model.next_hit(page, true); break;
      case Action::kDate: ask_date(model); break;
      case Action::kSpeed: ask_speed(model); break;
      case Action::kSort: model.next_sort(); break;
      case Action::kFilter: ask_filter(model); break;
      case Action::kEmptyAreas: model.toggle_empty_areas(); break;
      case Action::kWholeDescriptions: model.toggle_whole_descriptions(); break;
      case Action::kTags: model.show_tags(); break;
      case Action::kWrite: write_tags(model); break;
      case Action::kTakeOffered: model.take_offered(); break;
      case Action::kHelp: help(model); break;
      case Action::kRedraw: clearok(stdscr, TRUE); break;
      case Action::kSuspend: suspend(); break;
      case Action::kQuit:
        if (!may_quit(model)) break;
        model.save_position();
        return from_list && key->ch == 'q' ? Leave::kBackToList : Leave::kQuit;
      case Action::kNone: break;
    }
  }
}

BrowserModel make_model(reader::Packet packet, const std::filesystem::path& packet_path) {
  const auto tag_file = reader::TagFilePath(reader::PacketDirectory(packet_path), packet.bbs_name());
  BrowserModel model(std::move(packet), tag_file, reader::StateFilePath());
  // Without UTF-8 the terminal cannot show CP437's letters and lines.
  if (std::string_view(nl_langinfo(CODESET)) != "UTF-8") {
    model.set_ascii_text(true);
    if (model.message().empty()) model.set_message("The locale is not UTF-8: the packet's text is shown in ASCII.");
  }
  return model;
}

std::string shelf_line(const ShelvedPacket& p, bool ascii) {
  const std::string bbs = ascii ? reader::Ascii(p.bbs_name) : reader::Utf8(p.bbs_name);
  std::time_t time = static_cast<std::time_t>(p.written);
  std::tm local{};
  localtime_r(&time, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
  return "  " + PadRight(p.path.filename().string(), 16) + "  " + PadRight(bbs, 24) + "  " + date + "  " +
         PadLeft(std::to_string(p.files), 7) + "  " + PadLeft(p.tags ? std::to_string(p.tags) : "", 5);
}

// `quivread DIR`: the packets in it, newest first; Enter opens one, q there
// comes back here with the bar where it was.
void choose(const std::filesystem::path& directory) {
  const bool ascii = std::string_view(nl_langinfo(CODESET)) != "UTF-8";
  std::size_t bar = 0;
  std::string message;
  for (;;) {
    const auto shelf = PacketsIn(directory, reader::StateFilePath());
    bar = std::min(bar, shelf.empty() ? 0 : shelf.size() - 1);
    const Layout l = layout();
    const std::size_t height = l.list_height();
    const std::size_t top = bar >= height ? bar - height + 1 : 0;
    erase();
    draw_title(" Packets in " + directory.string(), shelf.empty() ? "" : std::to_string(bar + 1) + "/" + std::to_string(shelf.size()) + " ", l.cols);
    put_line(1, "  " + PadRight("Packet", 16) + "  " + PadRight("BBS", 24) + "  " + PadRight("Made", 16) + "  " +
                    PadLeft("Files", 7) + "  " + PadLeft("Tags", 5), l.cols, A_BOLD);
    for (std::size_t i = 0; i < height && top + i < shelf.size(); ++i) {
      put_line(static_cast<int>(i) + 2, shelf_line(shelf[top + i], ascii), l.cols, top + i == bar ? A_REVERSE : A_NORMAL);
    }
    if (shelf.empty()) put_line(2, " No packets here.", l.cols);
    put_line(l.rows - 2, " " + message, l.cols, A_BOLD);
    put_line(l.rows - 1, fit(" Enter:open  Up/Down:move  q:quit", static_cast<std::size_t>(l.cols)), l.cols, A_REVERSE);
    refresh();
    const std::optional<Key> key = read_key();
    if (!key) return;
    message.clear();
    switch (ActionFor(ViewKind::kAreas, *key)) {
      case Action::kUp: bar = bar > 0 ? bar - 1 : 0; break;
      case Action::kDown: ++bar; break;
      case Action::kHome: bar = 0; break;
      case Action::kEnd: bar = shelf.empty() ? 0 : shelf.size() - 1; break;
      case Action::kQuit: return;
      case Action::kRedraw: clearok(stdscr, TRUE); break;
      case Action::kSuspend: suspend(); break;
      case Action::kOpen:
        if (shelf.empty()) break;
        try {
          BrowserModel model = make_model(reader::Packet::Open(shelf[bar].path), shelf[bar].path);
          if (run(model, true) == Leave::kQuit) return;
        } catch (const reader::BadPacket& bad) {
          message = bad.what();
        }
        break;
      default: break;
    }
  }
}

}  // namespace

int Browse(const std::string& packet_path) {
  std::setlocale(LC_ALL, "");
  // Opened first: a bad packet's message is the one to read. A directory
  // that is no packet is a shelf of them.
  std::optional<reader::Packet> packet;
  try {
    packet = reader::Packet::Open(packet_path);
  } catch (const reader::BadPacket&) {
    std::error_code error;
    if (!std::filesystem::is_directory(packet_path, error) ||
        std::filesystem::exists(std::filesystem::path(packet_path) / "AREAS.DAT", error)) {
      throw;
    }
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::cerr << "quivread: the full-screen reader needs a terminal; for a pipe or a file use a "
                 "command (quivread areas, files, search: see quivread --help)\n";
    return kExitRefused;
  }
  const char* term = std::getenv("TERM");
  if (!term || !*term) {
    std::cerr << "quivread: TERM is not set, so the screen cannot be drawn; set it to your "
                 "terminal's type (TERM=vt100 suits most)\n";
    return kExitRefused;
  }
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    std::cerr << "quivread: the terminal type \"" << term
              << "\" is unknown here; set TERM to one this system knows (TERM=vt100 suits most)\n";
    return kExitRefused;
  }
  Curses curses(screen);
  if (!packet) {
    choose(packet_path);
    return kExitOk;
  }
  BrowserModel model = make_model(std::move(*packet), packet_path);
  run(model, false);
  return kExitOk;
}

}  // namespace quivread
