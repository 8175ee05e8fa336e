#include "areas_tool/sysop_list.h"

#include <gtest/gtest.h>

#include <map>

namespace areas_tool {
namespace {

// A sysop's list as lists of the time were written by hand: a header, a
// comment line, single blanks after short names, a "+" inside text, an
// entry whose file is gone, a line end missing at the end.
constexpr std::string_view kSysopList =
    "   ==== Utilities for DOS ====\r\n"
    ". The following were uploaded by callers\r\n"
    "\r\n"
    "BELL.ZIP Rings the bell\r\n"
    "  Echo+Beep+Pause\r\n"
    "GONE.ZIP     An old upload, not on the disk\r\n"
    "             + its second line\r\n"
    "Games and more\n"
    "pkz204g.exe  PKZIP 2.04g\r\n"
    "README       Not on the disk, no extension\r\n"
    "TWICE.ZIP    Listed twice\r\n"
    "TWICE.ZIP    by the sysop";

TEST(SysopList, EveryLineKeptAndTheListedFilesFound) {
  const std::map<std::string, std::string> files = {
      {"BELL.ZIP", "BELL.ZIP"}, {"PKZ204G.EXE", "PKZ204G.EXE"}, {"TWICE.ZIP", "TWICE.ZIP"},
      {"NEW.ZIP", "NEW.ZIP"}};
  const ListedName find = [&](std::string_view name) -> std::optional<std::string> {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto at = files.find(upper);
    if (at == files.end()) return std::nullopt;
    return at->second;
  };
  const KeptList kept = KeepSysopList(kSysopList, find, false);
  EXPECT_EQ(kept.text, kSysopList);
  EXPECT_EQ(kept.listed, (std::set<std::string>{"BELL.ZIP", "PKZ204G.EXE", "TWICE.ZIP"}));
  EXPECT_EQ(kept.pruned, 0u);

  // Pruned: only the entry of GONE.ZIP with its continuation; the header,
  // the comments and README (no extension: it may be a header) stay.
  const KeptList pruned = KeepSysopList(kSysopList, find, true);
  std::string expected(kSysopList);
  const std::string gone = "GONE.ZIP     An old upload, not on the disk\r\n             + its second line\r\n";
  expected.erase(expected.find(gone), gone.size());
  EXPECT_EQ(pruned.text, expected);
  EXPECT_EQ(pruned.pruned, 1u);
  EXPECT_EQ(pruned.listed, kept.listed);
}

// The door reads a list up to its ^Z (the DOS end of file, and the padding
// of lists copied from CP/M): a file named only after it is no entry, so it
// is added as a new one, and nothing after it is pruned.
TEST(SysopList, NothingAfterTheDosEndOfFileCounts) {
  const std::string list =
      "A.ZIP        a\r\n\x1A\r\nB.ZIP        after the end\r\nGONE.ZIP     gone\r\n\x1A\x1A";
  const ListedName find = [](std::string_view name) -> std::optional<std::string> {
    if (name == "A.ZIP" || name == "B.ZIP") return std::string(name);
    return std::nullopt;
  };
  for (const bool prune : {false, true}) {
    const KeptList kept = KeepSysopList(list, find, prune);
    EXPECT_EQ(kept.text, list);
    EXPECT_EQ(kept.listed, std::set<std::string>{"A.ZIP"});
    EXPECT_EQ(kept.pruned, 0u);
  }
}

TEST(SysopList, EntriesAddedAtTheEnd) {
  struct Case {
    const char* label;
    std::string kept;
    std::string expected;
  };
  const std::string entry = "NEW.ZIP      New\r\n";
  const Case cases[] = {
      {"after the last line", "A.ZIP        a\r\n", "A.ZIP        a\r\n" + entry},
      {"a last line without its end gets one", "A.ZIP        a", "A.ZIP        a\r\n" + entry},
      {"an LF list", "A.ZIP a\n", "A.ZIP a\n" + entry},
      {"a new list", "", entry},
      {"before the DOS end of file", "A.ZIP        a\r\n\x1A", "A.ZIP        a\r\n" + entry + "\x1A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(WithEntriesAdded(c.kept, entry), c.expected);
  }
  EXPECT_EQ(WithEntriesAdded("A.ZIP        a", ""), "A.ZIP        a");
}

}  // namespace
}  // namespace areas_tool
