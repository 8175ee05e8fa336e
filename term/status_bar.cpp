/*
 * Draws a two-row bar by poking characters and attributes into the local screen buffer. The
 * drawing functions first fill both rows through FillBar, so no older text shows through, and then
 * lay their texts over the blanks. ArmFunctionKeys ties these functions to the function keys and
 * draws from its own stored values, so a later change to the caller's StatusValues needs another
 * call to show.
 */
#include "term/status_bar.h"

#include <string>

namespace term {
namespace {

constexpr std::uint8_t kBarAttribute = 0x70;    // black on light grey
constexpr std::uint8_t kClearAttribute = 0x07;  // light grey on black
constexpr int kTopRow = 24;
constexpr int kBottomRow = 25;

// Pads but never cuts: "100" at width 7 gets four blanks, while a longer text pushes what follows
// it to the right.
std::string PadTo(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

void FillBar(machine::ScreenBuffer& screen, std::uint8_t attribute) {
  const std::string blanks(machine::ScreenBuffer::kColumns, ' ');
  PokeStatusText(screen, blanks, attribute, kTopRow, 1);
  PokeStatusText(screen, blanks, attribute, kBottomRow, 1);
}

}  // namespace

void PokeStatusText(machine::ScreenBuffer& screen, std::string_view text, std::uint8_t attribute,
                    int row, int column) {
  if (row < 1 || row > machine::ScreenBuffer::kRows) return;
  for (const char c : text) {
    // Columns are clipped one by one, without wrapping: a text started at column 0 loses its first
    // character and the second lands in column 1.
    if (column >= 1 && column <= machine::ScreenBuffer::kColumns) {
      screen.poke(row, column, static_cast<std::uint8_t>(c), attribute);
    }
    ++column;
  }
}

void DrawStatusMain(machine::ScreenBuffer& screen, const StatusValues& values) {
  FillBar(screen, kBarAttribute);
  PokeStatusText(screen, values.caller_name + " of " + values.location + " at " + values.baud_rate,
                 kBarAttribute, kTopRow, 1);
  PokeStatusText(screen,
                 "Security: " + PadTo(values.security_level, 7) + " Time: " + values.time_limit +
                     " mins",
                 kBarAttribute, kBottomRow, 1);
  // Later texts win where they overlap: this one covers columns 68 to 80 of a long caller line.
  PokeStatusText(screen, "[F9] for Help", kBarAttribute, kTopRow, 68);
  // A one-digit node number makes nine characters, filling columns 72 to 80.
  PokeStatusText(screen, "[NODE  " + values.node_number + "]", kBarAttribute, kBottomRow, 72);
  if (!values.terminal.empty()) PokeStatusText(screen, "Terminal: " + values.terminal, kBarAttribute, kBottomRow, 50);
}

void DrawStatusPhones(machine::ScreenBuffer& screen, const StatusValues& values) {
  FillBar(screen, kBarAttribute);
  // Both labels are seven characters wide, so with the padding to 15 the second field starts at
  // column 23 on either row.
  PokeStatusText(screen,
                 "Voice: " + PadTo(values.voice_phone, 15) + "Last call: " + values.last_call_date +
                     " on " + values.last_call_time,
                 kBarAttribute, kTopRow, 1);
  PokeStatusText(screen,
                 "Data:  " + PadTo(values.data_phone, 15) + "Times called: " + values.times_called,
                 kBarAttribute, kBottomRow, 1);
}

void BlankStatusBar(machine::ScreenBuffer& screen) { FillBar(screen, kBarAttribute); }

void ClearStatusBar(machine::ScreenBuffer& screen) { FillBar(screen, kClearAttribute); }

void ArmFunctionKeys(machine::Machine& machine, StatusValues values) {
  // The handler holds machine by reference, so the machine must outlive it.
  machine.set_function_key_handler([&machine, values = std::move(values)](int function_key) {
    machine::ScreenBuffer& screen = machine.screen();
    switch (function_key) {
      case 1:
        DrawStatusMain(screen, values);
        break;
      case 2:
        DrawStatusPhones(screen, values);
        break;
      case 10:
        ClearStatusBar(screen);
        break;
      default:
        // F10 has its own case above, so this range blanks the bar for F3 to F9, F11 and F12;
        // other numbers leave the screen as it is.
        if (function_key >= 3 && function_key <= 12) BlankStatusBar(screen);
        break;
    }
  });
}

}  // namespace term
