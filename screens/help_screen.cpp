/*
 * Draws one fixed page of help and waits for a key, then sends the door back to the main menu or,
 * when the call is over, to its normal exit.
 */
#include "screens/help_screen.h"

#include <array>
#include <string>

#include "term/input.h"
#include "term/screen_output.h"
#include "term/status_bar.h"

namespace screens {
namespace {

// Stored with "|" for each comma, shown with the commas back.
constexpr std::array<const char*, 19> kHelpText = {
    "_ The QUIV System is an offline areas/files browser| which it's main",
    "_ purpose is to save you time and money when you browse between the",
    "_ areas and the files online while spending money and time in tagging",
    "_ endless files and reading for long minutes.",
    "_",
    "_ The QUIV System has two parts| this door program| and an offline",
    "_ reader called QUIVRead (Download it from any BBS).",
    "_",
    "_ When you enter this door program for the first time| press 'C'",
    "_ to configure the areas you want to download.",
    "_ After you select the areas| and every other time you use the",
    "_ door| press 'D' and the number of days back for files' dates.",
    "_ 'Enter' will bundle the files from the last time you used QUIV.",
    "_",
    "_ Every BBS has a different name for the packet.  The packet you",
    "_ upload back to the BBS with the list of tagged files has the",
    "_ same name| just with .NEW extension.",
    "_",
    "_ Enjoy and save money with the QUIV System",
};

// Two passes are enough because no line of the table holds more than two bars, as in "two parts|
// this door program| and". A line with a third would show it as a bar.
std::string WithCommas(std::string line) {
  for (int k = 0; k < 2; ++k) {
    const std::size_t bar = line.find('|');
    if (bar == std::string::npos) break;
    line[bar] = ',';
  }
  return line;
}

}  // namespace

door::Flow ShowHelpScreen(door::DoorState& state) {
  term::Terminal& terminal = state.terminal;
  term::ClearScreens(terminal);
  term::DrawStatusMain(state.machine.screen(), state.status_values());
  for (std::size_t k = 0; k < kHelpText.size(); ++k) {
    // The 19 lines fill rows 1 to 19, which keeps them clear of the prompt on row 21. They are
    // plain ASCII, so they need no Cp437.
    term::PrintAt(terminal, WithCommas(kHelpText[k]), static_cast<int>(k) + 1, 1, 1, 34, 40);
  }
  term::PrintAt(terminal, "Press ENTER to go back...", 21, 1, 1, 33, 40);
  // WaitKey also returns this key once the call time or the idle limit is used up, not just when
  // the carrier drops.
  if (term::WaitKey(terminal) == term::kCarrierLostKey) return door::Flow::kNormalExit;
  return door::Flow::kMainMenu;
}

}  // namespace screens
