/*
 * Wraps a libvterm terminal so that tests can read its cells, text and colours in PC terms. Bytes
 * enter through feed(), converted first in caller mode, and the cell and text readers all build on
 * cell(). What the terminal itself sends, both answers to queries and encoded keys, arrives
 * through one callback in one buffer, which key_bytes() and take_answers() share.
 */
#include "tests/support/vterm_screen.h"

extern "C" {
#include <vterm.h>
}

#include <stdexcept>

#include "machine/dos/cp437.h"

namespace quiv_test {

namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC palette (black, blue, green, cyan, red, magenta, brown, grey).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Returns -1 for the default colour, which lets cell() tell "never set" from an explicit index.
int colour_index(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -1;  // an RGB colour: the door never sends one
}

// Indexes outside 0..15 have no PC colour and give -1. Bold and a bright index add 8 once between
// them: index 1 with bold gives 4 + 8 = 12, and so does index 9, bold or not.
int pc_from_index(int index, bool bright) {
  if (index < 0 || index > 15) return -1;
  return kAnsiToPc[index & 7] + ((bright || index >= 8) ? 8 : 0);
}

}  // namespace

int PcColour(int ansi_code, bool bold) {
  int index = ansi_code;
  // At most one of the two ranges applies, as this one leaves 0..7. So 44 becomes 4 and gives PC
  // 1, while a bright code such as 91 matches neither and throws.
  if (index >= 40 && index <= 47) index -= 40;
  if (index >= 30 && index <= 37) index -= 30;
  if (index < 0 || index > 7) throw std::invalid_argument("not an ANSI colour");
  return pc_from_index(index, bold);
}

// Only vt is owned; screen and state belong to it and go with vterm_free.
struct VtermScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  std::string output;  // what the terminal sent (answers, keys)

  static void on_output(const char* bytes, size_t length, void* user) {
    static_cast<Impl*>(user)->output.append(bytes, length);
  }
};

VtermScreen::VtermScreen(ScreenMode mode, int rows, int cols)
    : mode_(mode), rows_(rows), cols_(cols), impl_(std::make_unique<Impl>()) {
  impl_->vt = vterm_new(rows, cols);
  if (impl_->vt == nullptr) throw std::runtime_error("vterm_new");
  // Both modes run libvterm on UTF-8: the caller's CP437 bytes are turned into
  // their glyphs on the way in, which keeps 80h..9Fh characters, not C1 controls.
  vterm_set_utf8(impl_->vt, 1);
  // libvterm keeps this pointer, so Impl lives on the heap at a fixed address.
  vterm_output_set_callback(impl_->vt, &Impl::on_output, impl_.get());
  impl_->screen = vterm_obtain_screen(impl_->vt);
  impl_->state = vterm_obtain_state(impl_->vt);
  vterm_screen_reset(impl_->screen, 1);
}

VtermScreen::~VtermScreen() {
  if (impl_ && impl_->vt != nullptr) vterm_free(impl_->vt);
}

void VtermScreen::feed(std::string_view bytes) {
  if (mode_ == ScreenMode::kUtf8Console) {
    vterm_input_write(impl_->vt, bytes.data(), bytes.size());
    return;
  }
  std::string converted;
  converted.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      converted.push_back(c);
    } else {
      // Each byte is a whole character here, so input may be split anywhere. C4h, a horizontal
      // line, becomes U+2500 and goes in as E2 94 80.
      converted += machine::Utf8Encode(machine::Cp437ToUnicode(byte));
    }
  }
  vterm_input_write(impl_->vt, converted.data(), converted.size());
}

Cell VtermScreen::cell(int row, int col) const {
  Cell result;
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return result;
  VTermScreenCell cell{};
  VTermPos pos{row - 1, col - 1};
  if (!vterm_screen_get_cell(impl_->screen, pos, &cell)) return result;
  // libvterm marks a cell that was never written with 0; it counts as a blank, so text searches
  // see a space there.
  const char32_t code_point = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
  result.code_point = code_point;
  result.ch = machine::UnicodeToCp437(code_point).value_or('?');
  result.bold = cell.attrs.bold != 0;
  result.reverse = cell.attrs.reverse != 0;
  result.ansi_fg = colour_index(cell.fg, true);
  result.ansi_bg = colour_index(cell.bg, false);
  // A default foreground is treated as index 7, so bold text in the default colour comes out as PC
  // 15. Bold does not brighten the background. Reverse is reported as a flag only; fg and bg are
  // not swapped for it.
  result.fg = result.ansi_fg < 0 ? pc_from_index(7, result.bold) : pc_from_index(result.ansi_fg, result.bold);
  result.bg = result.ansi_bg < 0 ? 0 : pc_from_index(result.ansi_bg, false);
  return result;
}

std::string VtermScreen::row_text(int row) const { return text_at(row, 1, cols_); }

std::string VtermScreen::text_at(int row, int col, int count) const {
  std::string text;
  // Stops at the right edge: from column 78 of 80, a count of 10 gives three characters.
  for (int c = col; c < col + count && c <= cols_; ++c) text.push_back(static_cast<char>(cell(row, c).ch));
  return text;
}

bool VtermScreen::contains(std::string_view cp437) const {
  for (int row = 1; row <= rows_; ++row) {
    if (row_text(row).find(cp437) != std::string::npos) return true;
  }
  return false;
}

CursorPos VtermScreen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(impl_->state, &pos);
  return {pos.row + 1, pos.col + 1};
}

std::string VtermScreen::dump() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    std::string line = row_text(row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    const std::string number = std::to_string(row);
    // Row numbers are right-aligned in three places, which allows for rows up to 999.
    text += std::string(3 - number.size(), ' ') + number + "|" + machine::Cp437ToUtf8(line) + "\n";
  }
  const CursorPos at = cursor();
  text += "cursor at row " + std::to_string(at.row) + ", column " + std::to_string(at.col) + "\n";
  return text;
}

// Has libvterm encode the key, then cuts the new bytes off the end of the shared output buffer.
// With a 6-byte answer waiting, an Up that adds ESC[A returns those 3 bytes and leaves the 6 for
// take_answers().
std::string VtermScreen::key_bytes(Key key) {
  if (mode_ == ScreenMode::kCp437Caller && key == Key::kBackspace) return "\b";  // what a PC terminal sends
  VTermKey vterm_key = VTERM_KEY_NONE;
  switch (key) {
    case Key::kUp: vterm_key = VTERM_KEY_UP; break;
    case Key::kDown: vterm_key = VTERM_KEY_DOWN; break;
    case Key::kLeft: vterm_key = VTERM_KEY_LEFT; break;
    case Key::kRight: vterm_key = VTERM_KEY_RIGHT; break;
    case Key::kEnter: vterm_key = VTERM_KEY_ENTER; break;
    case Key::kEscape: vterm_key = VTERM_KEY_ESCAPE; break;
    case Key::kBackspace: vterm_key = VTERM_KEY_BACKSPACE; break;
    case Key::kTab: vterm_key = VTERM_KEY_TAB; break;
    case Key::kHome: vterm_key = VTERM_KEY_HOME; break;
    case Key::kEnd: vterm_key = VTERM_KEY_END; break;
    case Key::kPageUp: vterm_key = VTERM_KEY_PAGEUP; break;
    case Key::kPageDown: vterm_key = VTERM_KEY_PAGEDOWN; break;
    case Key::kInsert: vterm_key = VTERM_KEY_INS; break;
    case Key::kDelete: vterm_key = VTERM_KEY_DEL; break;
    default:
      // Relies on kF1..kF12 being last in Key and consecutive: kF5 is 4 past kF1 and becomes
      // function key 5.
      vterm_key = static_cast<VTermKey>(VTERM_KEY_FUNCTION(static_cast<int>(key) - static_cast<int>(Key::kF1) + 1));
      break;
  }
  const std::size_t before = impl_->output.size();
  vterm_keyboard_key(impl_->vt, vterm_key, VTERM_MOD_NONE);
  std::string bytes = impl_->output.substr(before);
  impl_->output.resize(before);
  return bytes;
}

std::string VtermScreen::take_answers() {
  std::string answers;
  answers.swap(impl_->output);
  return answers;
}

}  // namespace quiv_test
