#pragma once
// Texts from the sysop's files (area names, FILE_ID.DIZ, DESCRIPT.ION) as the
// door stores and shows them: code page 437 bytes without control bytes.

#include <string>
#include <string_view>

namespace areas_tool {

// Valid UTF-8 with a character beyond ASCII becomes code page 437 ("?" for a
// character it lacks); a last character cut short (a read that stopped in
// its middle) is dropped. Any other text is taken as CP437 bytes already.
std::string StoredText(std::string_view text);

// A TAB becomes a blank; other control bytes (below 20 hex, and 7F) go.
std::string WithoutControlBytes(std::string_view text);

// Control bytes written as \xNN, for a line to the sysop's terminal.
std::string Printable(std::string_view text);

}  // namespace areas_tool
