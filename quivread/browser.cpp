#include "quivread/browser.h"

#include <curses.h>

#include <cerrno>
#include <clocale>
#include <cwchar>
#include <string>

#include "quivread/browser_model.h"
#include "quivread/commands.h"
#include "reader/state_file.h"
#include "reader/text.h"

namespace quivread {
namespace {

using reader::Utf8;

constexpr const char* kKeys =
    "Enter open  Esc back  Space tag  / search  n next  d date  t tags  w write  q quit";

using reader::PadLeft;

std::string fit(const std::string& text, std::size_t width) { return reader::FitColumns(text, width); }

// The last character of a UTF-8 text taken off.
void drop_last(std::string& text) {
  while (!text.empty()) {
    const bool lead = (static_cast<unsigned char>(text.back()) & 0xC0) != 0x80;
    text.pop_back();
    if (lead) return;
  }
}

// The screen's rows: a title line, the list, a message line, the keys.
struct Layout {
  int rows = 0;
  int cols = 0;
  std::size_t list_height() const { return rows > 3 ? static_cast<std::size_t>(rows - 3) : 1; }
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

std::string title(const BrowserModel& model) {
  const View& view = model.view();
  std::string where;
  switch (view.kind) {
    case ViewKind::kAreas: where = "Areas"; break;
    case ViewKind::kArea: where = "Area " + std::to_string(view.area) + ": " + Utf8(model.packet().area(view.area)->name); break;
    case ViewKind::kSearch: where = "Search \"" + Utf8(view.text) + "\""; break;
    case ViewKind::kNewer: where = "All files"; break;
    case ViewKind::kTags: where = "Tagged files"; break;
    case ViewKind::kFile: where = Utf8(model.packet().file(view.record).name); break;
  }
  if (model.newer() && view.kind != ViewKind::kAreas) where += " since " + reader::DateText(*model.newer());
  return " " + Utf8(model.packet().bbs_name()) + " | " + where;
}

std::string area_line(const reader::Area& area) {
  return PadLeft(std::to_string(area.position), 6) + "  " + (area.selected ? "yes   " : "      ") +
         PadLeft(std::to_string(area.file_count), 7) + "  " + Utf8(area.name);
}

std::string file_line(const BrowserModel& model, const Row& row) {
  const std::string mark = model.tagged(row) ? "* " : "  ";
  if (row.record == 0) {
    return mark + PadLeft(std::to_string(row.tag.area), 5) + "  " + fit(Utf8(row.tag.name), 12) +
           "  (not in this packet)";
  }
  const reader::FileEntry entry = model.packet().file(row.record);
  const std::string first = entry.desc_count ? Utf8(model.packet().description_line(entry.first_desc)) : "";
  return mark + PadLeft(std::to_string(entry.area), 5) + "  " + fit(Utf8(entry.name), 12) + "  " +
         PadLeft(reader::SizeText(entry.size), 6) + "  " + reader::DateText(entry.date) + "  " + first;
}

std::string file_text_line(const BrowserModel& model, std::uint32_t record, std::size_t index) {
  const reader::FileEntry entry = model.packet().file(record);
  const reader::Area* area = model.packet().area(entry.area);
  const bool tagged = model.tags().contains({entry.area, std::string(entry.name)});
  switch (index) {
    case 0: return " " + Utf8(entry.name) + (tagged ? "   (tagged)" : "");
    case 1: return " Area " + std::to_string(entry.area) + ": " + (area ? Utf8(area->name) : "");
    case 2: return " " + std::to_string(entry.size) + " bytes, " + reader::DateText(entry.date);
    case 3: return "";
    default: return " " + Utf8(model.packet().description_line(entry.first_desc + static_cast<std::uint32_t>(index - 4)));
  }
}

void draw(const BrowserModel& model) {
  const Layout l = layout();
  erase();
  const View& view = model.view();
  std::string count = "Tags: " + std::to_string(model.tags().size()) + (model.unsaved() ? " (not written) " : " ");
  std::string head = title(model);
  const std::size_t room = l.cols > static_cast<int>(count.size()) ? static_cast<std::size_t>(l.cols) - count.size() : 0;
  put_line(0, fit(head, room) + count, l.cols, A_REVERSE);

  const std::size_t height = l.list_height();
  const std::size_t total = model.row_count(view);
  for (std::size_t i = 0; i < height && view.top + i < total; ++i) {
    const std::size_t index = view.top + i;
    const int row = static_cast<int>(i) + 1;
    std::string text;
    bool bar = index == view.bar;
    if (view.kind == ViewKind::kAreas) {
      text = area_line(model.packet().areas()[index]);
    } else if (view.kind == ViewKind::kFile) {
      text = file_text_line(model, view.record, index);
      bar = false;
    } else {
      text = file_line(model, view.rows[index]);
    }
    put_line(row, text, l.cols, bar ? A_REVERSE : A_NORMAL);
  }
  if (total == 0) put_line(1, view.kind == ViewKind::kAreas ? " No areas." : " No files.", l.cols);
  put_line(l.rows - 2, " " + model.message(), l.cols, A_BOLD);
  put_line(l.rows - 1, std::string(" ") + kKeys, l.cols, A_REVERSE);
  refresh();
}

// A line typed at the message row; nullopt when the caller presses Esc.
std::optional<std::string> prompt(const std::string& question) {
  std::string answer;
  for (;;) {
    const Layout l = layout();
    put_line(l.rows - 2, " " + question + answer, l.cols, A_BOLD);
    move(l.rows - 2, std::min<int>(l.cols - 1, static_cast<int>(1 + reader::Columns(question + answer))));
    curs_set(1);
    refresh();
    wint_t key = 0;
    const int kind = get_wch(&key);
    curs_set(0);
    if (kind == ERR) return std::nullopt;
    if (kind == KEY_CODE_YES) {
      if (key == KEY_BACKSPACE) drop_last(answer);
      if (key == KEY_ENTER) return answer;
      continue;
    }
    if (key == 27) return std::nullopt;
    if (key == '\r' || key == '\n') return answer;
    if (key == 127 || key == 8) {
      drop_last(answer);
      continue;
    }
    if (key >= 0x20) {
      char bytes[8];
      const std::size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(key), nullptr) ;
      if (length != static_cast<std::size_t>(-1)) answer.append(bytes, length);
    }
  }
}

// Quitting with tags the tag file lacks: y writes it, n leaves, Esc stays.
bool may_quit(BrowserModel& model) {
  if (!model.unsaved()) return true;
  for (;;) {
    const auto answer = prompt("Tags not written to " + model.tag_file().filename().string() +
                               ". Write them now? (y/n, Esc stays) ");
    if (!answer) return false;
    if (*answer == "y" || *answer == "Y") return model.write_tags();
    if (*answer == "n" || *answer == "N") return true;
  }
}

struct Curses {
  Curses() {
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    curs_set(0);
  }
  ~Curses() { endwin(); }
};

int run(BrowserModel& model) {
  Curses curses;
  for (;;) {
    const Layout l = layout();
    model.fit(l.list_height());
    draw(model);
    wint_t key = 0;
    const int kind = get_wch(&key);
    // A terminal that has gone gives ERR for ever; the tags are kept already.
    if (kind == ERR) {
      if (errno == EINTR) continue;
      return kExitOk;
    }
    const std::size_t page = l.list_height();
    if (kind == KEY_CODE_YES) {
      model.set_message("");
      switch (key) {
        case KEY_UP: model.move(-1, page); break;
        case KEY_DOWN: model.move(1, page); break;
        case KEY_PPAGE: model.move(-static_cast<long>(page), page); break;
        case KEY_NPAGE: model.move(static_cast<long>(page), page); break;
        case KEY_HOME: model.home(page); break;
        case KEY_END: model.end(page); break;
        case KEY_ENTER: model.enter(); break;
        case KEY_BACKSPACE: model.back(); break;
        case KEY_RESIZE: clearok(stdscr, TRUE); break;
        default: break;
      }
      continue;
    }
    model.set_message("");
    switch (key) {
      case '\r':
      case '\n': model.enter(); break;
      case 27:
      case 127:
      case 8: model.back(); break;
      case ' ': model.toggle_tag(); break;
      case '/':
        if (const auto text = prompt("Search: ")) {
          if (const auto cp437 = reader::Cp437(*text)) {
            model.search(*cp437);
          } else {
            model.set_message("No file holds a character the packet cannot show.");
          }
        }
        break;
      case 'n': model.next_hit(page); break;
      case 'd':
        if (const auto text = prompt("Files dated on or after (YYYY-MM-DD, empty: all): ")) {
          if (text->empty()) {
            model.set_newer(std::nullopt);
          } else if (const auto date = reader::ParseDate(*text)) {
            model.set_newer(date);
          } else {
            model.set_message("Not a date: " + *text);
          }
        }
        break;
      case 't': model.show_tags(); break;
      case 'w': model.write_tags(); break;
      case 'q':
      case 'Q':
        if (may_quit(model)) return kExitOk;
        break;
      default: break;
    }
  }
}

}  // namespace

int Browse(const std::string& packet_path) {
  std::setlocale(LC_ALL, "");
  // Opened before the screen is taken, so a bad packet's message stays readable.
  reader::Packet packet = reader::Packet::Open(packet_path);
  const auto tag_file = reader::TagFilePath(reader::PacketDirectory(packet_path), packet.bbs_name());
  BrowserModel model(std::move(packet), tag_file, reader::StateFilePath());
  return run(model);
}

}  // namespace quivread
