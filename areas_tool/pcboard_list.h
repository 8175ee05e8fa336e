#pragma once
// File lists in PCBoard's style, read into RemoteAccess's lines. PCBoard
// writes a size and a date after the name, and continues a description on
// lines whose first mark is a "|":
//
//   TELIX.ZIP     312345  03-15-94  Telix 3.22, the terminal
//                                 | with its script compiler
//
// becomes
//
//   TELIX.ZIP    Telix 3.22, the terminal
//               +with its script compiler
//
// (the size and date go: the door takes both from the disk). Lines of any
// other shape stay as they are, so a list already converted reads the same;
// one that RemoteAccess would read as going on with the entry above it (a
// header indented under an entry) gets an empty line before it.

#include <string>
#include <string_view>

namespace areas_tool {

// Whether any line of the list has PCBoard's file-line shape.
bool HasPcboardLines(std::string_view text);
// The list with its PCBoard lines rewritten; every line keeps its line end.
std::string PcboardToRemoteAccess(std::string_view text);

}  // namespace areas_tool
