#pragma once
// Positioned, coloured text on both screens.

#include <string_view>

#include "term/terminal.h"

namespace term {

// The local palette colour for an ANSI code (30..37 or 40..47) and bold flag,
// or -1 when the code is outside its range.
int LocalForeground(int ansi_code, int bold);
int LocalBackground(int ansi_code, int bold);

// Row 0 means the local cursor's row (and then column 0 its column).
void PrintAt(Terminal& terminal, std::string_view text, int row, int column, int bold,
             int foreground, int background);
void ClearScreens(Terminal& terminal);
// The local screen only (the caller's screen stays), grey on black.
void ClearLocalScreen(Terminal& terminal);

}  // namespace term
