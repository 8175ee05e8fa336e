// The local screen on a terminal through ncurses: the cell buffer drawn with
// CP437 as Unicode and the PC colours as the terminal's, keys read back as
// PC keys.

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/console/console.h"
#include "machine/dos/cp437.h"

// Last: curses defines function-like macros such as clear() and move().
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace machine {
namespace {

constexpr int kEscapeDelayMs = 25;
// Bounds the keys thrown away (unknown ones, resizes) in one read_key call.
constexpr int kSkippedKeysLimit = 64;

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) in
// the terminal's (ANSI) order; the bright eight follow at +8.
constexpr std::array<short, 8> kCursesColour{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Cursor and editing keys: the PC scan code after the NUL.
struct ExtendedKey {
  int curses_key;
  char scan_code;
};
constexpr std::array<ExtendedKey, 10> kExtendedKeys{{
    {KEY_UP, 'H'},
    {KEY_DOWN, 'P'},
    {KEY_LEFT, 'K'},
    {KEY_RIGHT, 'M'},
    {KEY_HOME, 'G'},
    {KEY_END, 'O'},
    {KEY_PPAGE, 'I'},
    {KEY_NPAGE, 'Q'},
    {KEY_IC, 'R'},
    {KEY_DC, 'S'},
}};

// Sequences that terminals send whatever their terminfo entry says (normal
// and application cursor mode, the vt220 and xterm forms), so that a key
// never falls apart into ESC and letters.
struct KnownSequence {
  const char* bytes;
  int curses_key;
};
constexpr KnownSequence kKnownSequences[] = {
    {"\x1b[A", KEY_UP},      {"\x1bOA", KEY_UP},      {"\x1b[B", KEY_DOWN},   {"\x1bOB", KEY_DOWN},
    {"\x1b[D", KEY_LEFT},    {"\x1bOD", KEY_LEFT},    {"\x1b[C", KEY_RIGHT},  {"\x1bOC", KEY_RIGHT},
    {"\x1b[H", KEY_HOME},    {"\x1bOH", KEY_HOME},    {"\x1b[1~", KEY_HOME},  {"\x1b[7~", KEY_HOME},
    {"\x1b[F", KEY_END},     {"\x1bOF", KEY_END},     {"\x1b[4~", KEY_END},   {"\x1b[8~", KEY_END},
    {"\x1b[5~", KEY_PPAGE},  {"\x1b[6~", KEY_NPAGE},  {"\x1b[2~", KEY_IC},    {"\x1b[3~", KEY_DC},
    {"\x1bOP", KEY_F(1)},    {"\x1bOQ", KEY_F(2)},    {"\x1bOR", KEY_F(3)},   {"\x1bOS", KEY_F(4)},
    {"\x1b[11~", KEY_F(1)},  {"\x1b[12~", KEY_F(2)},  {"\x1b[13~", KEY_F(3)}, {"\x1b[14~", KEY_F(4)},
    {"\x1b[[A", KEY_F(1)},   {"\x1b[[B", KEY_F(2)},   {"\x1b[[C", KEY_F(3)},  {"\x1b[[D", KEY_F(4)},
    {"\x1b[[E", KEY_F(5)},   {"\x1b[15~", KEY_F(5)},  {"\x1b[17~", KEY_F(6)}, {"\x1b[18~", KEY_F(7)},
    {"\x1b[19~", KEY_F(8)},  {"\x1b[20~", KEY_F(9)},  {"\x1b[21~", KEY_F(10)}, {"\x1b[23~", KEY_F(11)},
    {"\x1b[24~", KEY_F(12)},
};

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// CP437 is drawn as Unicode, so the terminal is driven in UTF-8.
void UseUtf8() {
  std::setlocale(LC_CTYPE, "");
  if (Utf8Locale()) return;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && Utf8Locale()) return;
  }
}

class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(const std::string& device) {
    const std::string path = device == "tty" ? "/dev/tty" : device;
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      throw std::invalid_argument("cannot open the terminal " + path + ": " + std::strerror(errno));
    }
    if (!isatty(fd)) {
      ::close(fd);
      throw std::invalid_argument(path + " is not a terminal");
    }
    const int out_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    input_ = fdopen(fd, "r");
    if (input_ == nullptr) ::close(fd);
    output_ = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
    if (output_ == nullptr && out_fd >= 0) ::close(out_fd);
    if (input_ == nullptr || output_ == nullptr) {
      release_files();
      throw std::invalid_argument("cannot use the terminal " + path);
    }
    UseUtf8();
    screen_ = newterm(nullptr, output_, input_);
    if (screen_ == nullptr) {
      release_files();
      const char* type = std::getenv("TERM");
      throw std::invalid_argument("cannot drive the terminal " + path + " (TERM=" +
                                  (type != nullptr ? type : "") + " unknown)");
    }
    set_term(screen_);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    // Drawing must not stop half-way because a key is waiting.
    typeahead(-1);
    set_escdelay(kEscapeDelayMs);
    for (const KnownSequence& sequence : kKnownSequences) {
      if (key_defined(sequence.bytes) == 0) define_key(sequence.bytes, sequence.curses_key);
    }
    set_up_colours();
    open_ = true;
  }

  ~TerminalConsole() override { close(); }

  void show(const ScreenBuffer& screen) override {
    if (!open_ || suspended_) return;
    if (drawn_ && !redraw_all_ && screen.generation() == drawn_generation_) return;
    set_term(screen_);
    const auto& memory = screen.memory();
    const int rows = std::min(ScreenBuffer::kRows, LINES);
    const int columns = std::min(ScreenBuffer::kColumns, COLS);
    for (int row = 0; row < rows; ++row) {
      const std::size_t start = static_cast<std::size_t>(row) * ScreenBuffer::kBytesPerRow;
      if (drawn_ && !redraw_all_ &&
          std::memcmp(&memory[start], &drawn_memory_[start], ScreenBuffer::kBytesPerRow) == 0) {
        continue;
      }
      std::array<cchar_t, ScreenBuffer::kColumns> cells{};
      for (int column = 0; column < columns; ++column) {
        const std::size_t offset = start + static_cast<std::size_t>(column) * 2;
        set_cell(cells[static_cast<std::size_t>(column)], memory[offset], memory[offset + 1]);
      }
      mvwadd_wchnstr(stdscr, row, 0, cells.data(), columns);
    }
    if (redraw_all_) clearok(curscr, TRUE);
    show_cursor(screen);
    wrefresh(stdscr);
    drawn_memory_ = memory;
    drawn_generation_ = screen.generation();
    drawn_ = true;
    redraw_all_ = false;
  }

  std::optional<PcKey> read_key() override {
    if (!open_ || suspended_) return std::nullopt;
    set_term(screen_);
    for (int skipped = 0; skipped < kSkippedKeysLimit; ++skipped) {
      wint_t code = 0;
      const int kind = wget_wch(stdscr, &code);
      if (kind == ERR) return std::nullopt;
      std::optional<PcKey> key = kind == KEY_CODE_YES ? from_curses_key(static_cast<int>(code))
                                                      : from_character(static_cast<char32_t>(code));
      if (key) return key;
    }
    return std::nullopt;
  }

  int input_fd() const override { return open_ ? fileno(input_) : -1; }

  void beep() override {
    if (!open_) return;
    set_term(screen_);
    ::beep();
  }

  void suspend() override {
    if (!open_ || suspended_) return;
    set_term(screen_);
    endwin();
    std::fflush(output_);
    suspended_ = true;
  }

  void resume(const ScreenBuffer& screen) override {
    if (!open_) return;
    set_term(screen_);
    suspended_ = false;
    // Whatever the command printed is on the terminal now: everything again.
    redraw_all_ = true;
    show(screen);
  }

  // The line is on the screen already; it is printed again after the
  // terminal is given back, so that it stays visible once the door has gone.
  void report_line(std::string_view line) override { reported_.emplace_back(line); }
  // Standard error may be this very terminal: written once ncurses has let go.
  void report_cause(std::string_view line) override { causes_.emplace_back(line); }

  void close() override {
    if (!open_) return;
    open_ = false;
    set_term(screen_);
    endwin();
    for (const std::string& line : causes_) write_error_line(line);
    for (const std::string& line : reported_) {
      std::fputs(Cp437ToUtf8(line).c_str(), output_);
      std::fputs("\r\n", output_);
    }
    std::fflush(output_);
    delscreen(screen_);
    screen_ = nullptr;
    release_files();
  }

 private:
  void release_files() {
    if (input_ != nullptr) std::fclose(input_);
    if (output_ != nullptr) std::fclose(output_);
    input_ = nullptr;
    output_ = nullptr;
  }

  // One colour pair per foreground/background combination of the palette
  // the terminal has (16 or 8 colours). Pair 0 cannot be set; where the
  // terminal has no pair to spare, it stands for grey on black, the
  // terminal's usual default.
  void set_up_colours() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 256) {
      palette_ = 16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      palette_ = 8;
    } else {
      return;
    }
    pair_offset_ = COLOR_PAIRS > palette_ * palette_ ? 1 : 0;
    for (int background = 0; background < palette_; ++background) {
      for (int foreground = 0; foreground < palette_; ++foreground) {
        const short pair = pair_for(foreground, background);
        if (pair != 0) init_pair(pair, curses_colour(foreground), curses_colour(background));
      }
    }
  }

  short pair_for(int foreground, int background) const {
    int slot = background * palette_ + foreground;
    if (pair_offset_ == 0) {
      constexpr int kGreyOnBlack = 7;
      if (slot == kGreyOnBlack) {
        slot = 0;
      } else if (slot == 0) {
        slot = kGreyOnBlack;
      }
    }
    return static_cast<short>(slot + pair_offset_);
  }

  static short curses_colour(int pc_colour) {
    return static_cast<short>(kCursesColour[pc_colour & 7] + (pc_colour & 8));
  }

  void set_cell(cchar_t& cell, std::uint8_t character, std::uint8_t attribute) const {
    const int foreground = attribute & 0x0F;
    const int background = attribute >> 4;
    attr_t attributes = A_NORMAL;
    short pair = 0;
    if (palette_ == 16) {
      pair = pair_for(foreground, background);
    } else if (palette_ == 8) {
      // A bright foreground is the bold one; a bright background cannot be
      // shown and stays dark.
      pair = pair_for(foreground & 7, background & 7);
      if (foreground & 8) attributes |= A_BOLD;
    } else {
      if ((background & 7) != 0) attributes |= A_REVERSE;
      if (foreground & 8) attributes |= A_BOLD;
    }
    char32_t glyph = Cp437ToUnicode(character);
    if (wcwidth(static_cast<wchar_t>(glyph)) != 1) glyph = U'?';
    const wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
    setcchar(&cell, text, attributes, pair, nullptr);
  }

  void show_cursor(const ScreenBuffer& screen) {
    int visibility = 0;
    if (screen.cursor_visible()) {
      // A shape of many scan lines is the PC's block cursor.
      visibility = screen.cursor_end_line() - screen.cursor_start_line() >= 4 ? 2 : 1;
    }
    if (visibility != cursor_visibility_) {
      if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
      cursor_visibility_ = visibility;
    }
    wmove(stdscr, screen.cursor_row() - 1, screen.cursor_column() - 1);
  }

  std::optional<PcKey> from_curses_key(int key) {
    if (key == KEY_ENTER) return PcKey{"\r", 0};
    if (key == KEY_BACKSPACE) return PcKey{"\b", 0};
    if (key >= KEY_F(1) && key <= KEY_F(12)) return PcKey{"", key - KEY_F(0)};
    if (key == KEY_RESIZE) {
      redraw_all_ = true;
      return std::nullopt;
    }
    for (const ExtendedKey& extended : kExtendedKeys) {
      if (extended.curses_key == key) return PcKey{std::string{'\0', extended.scan_code}, 0};
    }
    return std::nullopt;
  }

  static std::optional<PcKey> from_character(char32_t character) {
    if (character == U'\n' || character == U'\r') return PcKey{"\r", 0};
    if (character == 0x7F || character == U'\b') return PcKey{"\b", 0};
    // Ctrl-@ (Ctrl-Space): the PC's extended key 3, never a lone NUL, which
    // the door reads as the carrier-lost key.
    if (character == 0) return PcKey{std::string("\0\x03", 2), 0};
    if (character < 0x80) return PcKey{std::string(1, static_cast<char>(character)), 0};
    if (const std::optional<std::uint8_t> byte = UnicodeToCp437(character)) {
      return PcKey{std::string(1, static_cast<char>(*byte)), 0};
    }
    return std::nullopt;
  }

  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
  SCREEN* screen_ = nullptr;
  bool open_ = false;
  bool suspended_ = false;
  int palette_ = 0;  // colours in use: 16, 8, or 0 for none
  int pair_offset_ = 0;
  int cursor_visibility_ = -1;
  bool drawn_ = false;
  bool redraw_all_ = false;
  std::uint64_t drawn_generation_ = 0;
  std::array<std::uint8_t, ScreenBuffer::kRows * ScreenBuffer::kBytesPerRow> drawn_memory_{};
  std::vector<std::string> reported_;
  std::vector<std::string> causes_;
};

}  // namespace

std::unique_ptr<Console> make_terminal_console(const std::string& device) {
  return std::make_unique<TerminalConsole>(device);
}

}  // namespace machine
