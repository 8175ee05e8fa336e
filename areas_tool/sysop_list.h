#pragma once
// The sysop's own FILES.BBS, kept as the sysop wrote it when its area is
// written again: every line byte for byte and in its order (headers,
// comments, blank lines, continuation lines, entries of files that are gone,
// which may be wanted back), new files added at the end.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace areas_tool {

// Whether a DOS name (any case) names a file of the area; the name the
// directory gives it when it does.
using ListedName = std::function<std::optional<std::string>(std::string_view name)>;

struct KeptList {
  std::string text;            // the lines kept, each with its own line end
  std::set<std::string> listed;  // the names of the area's files that it lists
  std::size_t pruned = 0;      // entries dropped
};

// Reads the list as the door does, up to its first ^Z (what follows stays as
// it is and lists nothing). With `prune`, an entry whose file is gone
// (a file line whose first word is a DOS name with an extension, and the
// continuation lines after it) is dropped; nothing else ever is.
KeptList KeepSysopList(std::string_view text, const ListedName& find, bool prune);

// The kept list with `entries` (whole lines) after its last line: a last
// line without its line end gets one, and a ^Z (the DOS end of file) and
// what follows it stay last.
std::string WithEntriesAdded(std::string_view kept, std::string_view entries);

}  // namespace areas_tool
