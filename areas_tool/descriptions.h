#pragma once
// Where a file's description comes from, apart from the disk: the text of a
// FILE_ID.DIZ, a DESCRIPT.ION list, the FILES.BBS already in the directory,
// and the FILES.BBS that is written. Texts are kept as their bytes (CP437).

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace areas_tool {

using DescriptionLines = std::vector<std::string>;

// A FILE_ID.DIZ's lines: the text ends at its first ^Z (the DOS end of
// file), lines at LF with a CR before it dropped; UTF-8 becomes CP437
// (StoredText); a TAB becomes a space and other control characters go;
// trailing blanks, and empty lines before the first and after the last line
// of text, are removed.
DescriptionLines DizLines(std::string_view text);

// DESCRIPT.ION: "name description" lines (a name with blanks in double
// quotes); the description ends at a ^D (where file managers keep more
// data), is stored as DizLines' are, and two of one name are joined in
// order. Keys are the names upper-cased (ASCII).
std::map<std::string, std::string> ParseDescriptIon(std::string_view text);

struct ListedFile {
  std::string dos_name;  // the 8.3 name, as DOS reports it
  DescriptionLines lines;
};

// FILES.BBS text for the door: the name filled to column 12, a blank, the
// first line from column 14; further lines as continuation lines, "+" in
// column 13. Lines end in CR LF.
std::string FilesBbsText(const std::vector<ListedFile>& files);

}  // namespace areas_tool
