#pragma once
// Description text as a screen shows it, the packet's bytes unchanged:
// continuation lines without the indent their list gave them all, ANSI
// colour sequences as runs of colour (or left out), and CP437 as plain ASCII
// for a terminal whose locale is not UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace reader {

// The lines after the first lose the indent they all share (blank lines
// aside), so a box drawn across them stays whole.
std::vector<std::string_view> TrimmedIndents(const std::vector<std::string_view>& lines);
// How many leading blanks TrimmedIndents takes from continuation lines.
std::size_t SharedIndent(const std::vector<std::string_view>& lines);

struct ColourRun {
  std::string text;     // CP437, no escape sequence left
  int foreground = -1;  // 0..7 (SGR 30..37); -1: the terminal's own
  int background = -1;  // 0..7 (SGR 40..47)
  bool bold = false;
};

// ESC [ ... m sets the colour of what follows; every other escape
// sequence, and an ESC alone, is dropped.
std::vector<ColourRun> ColourRuns(std::string_view cp437);
// The text of the runs only.
std::string WithoutEscapes(std::string_view cp437);

// Each CP437 character as ASCII: accents dropped (é e, ß ss), box lines
// + - | =, shades and blocks #, the glyphs of the control bytes '.'.
std::string Ascii(std::string_view cp437);

}  // namespace reader
