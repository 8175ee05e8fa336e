/*
 * Checks the decisions taken on a single 15-byte tag record before any disk is touched.
 * ClassifyTagRecord turns a record, the area table and the caller's level into a verdict and, when
 * the file may be looked up, its full DOS path. The name rule is tested on its own with many more
 * spellings, and the conversion of the caller's level from text to number closes the set. The
 * paths need not exist, since kLookUp says that the disk is still to be asked.
 */
#include "transfer/tag_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/transfer/tag_test_data.h"

namespace {

using transfer::TagVerdict;
using transfer_test::MakeTagRecord;

// With a caller at level 50 the three areas lie below, at and above the limit. Records count areas
// from 1, so area 1 is the first element.
std::vector<door::Area> ThreeAreas() {
  auto area = [](std::string path, int download_level) {
    door::Area a;
    // Blank-fills the path to 40 columns, as the area table holds it. The path must not exceed 40
    // characters: the subtraction would wrap round and the string constructor would throw.
    a.path = path + std::string(40 - path.size(), ' ');
    a.download_level = download_level;
    return a;
  };
  return {area("C:\\FILES\\LOW\\", 10), area("C:\\FILES\\EQUAL\\", 50),
          area("C:\\FILES\\HIGH\\", 100)};
}

TEST(ClassifyTagRecord, JudgesAreaLevelAndName) {
  struct Case {
    const char* label;
    transfer::TagRecord record;
    TagVerdict verdict;
    // Empty for all verdicts but kLookUp, so a rejected record hands out no path.
    const char* path;
  };
  // A rejected case breaks one rule at a time, so the table does not settle which verdict wins
  // when two are broken. Length byte 14 would take in both area bytes, and 255 would run far past
  // the record's 15 bytes.
  const Case cases[] = {
      {"level below", MakeTagRecord("GAME.ZIP", 1), TagVerdict::kLookUp,
       "C:\\FILES\\LOW\\GAME.ZIP"},
      {"level equal", MakeTagRecord("GAME.ZIP", 2), TagVerdict::kLookUp,
       "C:\\FILES\\EQUAL\\GAME.ZIP"},
      {"level above", MakeTagRecord("GAME.ZIP", 3), TagVerdict::kNoAccess, ""},
      {"area 0", MakeTagRecord("GAME.ZIP", 0), TagVerdict::kNoSuchArea, ""},
      {"area past the count", MakeTagRecord("GAME.ZIP", 4), TagVerdict::kNoSuchArea, ""},
      {"area 65535", MakeTagRecord("GAME.ZIP", 65535), TagVerdict::kNoSuchArea, ""},
      {"twelve characters", MakeTagRecord("ABCDEFGH.ZIP", 1), TagVerdict::kLookUp,
       "C:\\FILES\\LOW\\ABCDEFGH.ZIP"},
      {"wildcard", MakeTagRecord("*.*", 1), TagVerdict::kBadName, ""},
      {"question mark", MakeTagRecord("GAME?.ZIP", 1), TagVerdict::kBadName, ""},
      {"parent directory", MakeTagRecord("..\\USERS.BBS", 1), TagVerdict::kBadName, ""},
      {"slash", MakeTagRecord("../CONFIG.RA", 1), TagVerdict::kBadName, ""},
      {"drive", MakeTagRecord("C:AUTOEXEC", 1), TagVerdict::kBadName, ""},
      {"dot dot alone", MakeTagRecord("..", 1), TagVerdict::kBadName, ""},
      {"NUL inside", MakeTagRecord(std::string("GAME.ZIP\0X", 10), 1), TagVerdict::kBadName, ""},
      {"length byte 0", MakeTagRecord("", 1), TagVerdict::kBadName, ""},
      {"length byte 14 takes the area bytes", MakeTagRecord("ABCDEFGHIJKL", 1, 14),
       TagVerdict::kBadName, ""},
      {"length byte 255", MakeTagRecord("ABCDEFGHIJKL", 1, 255), TagVerdict::kBadName, ""},
  };
  const auto areas = ThreeAreas();
  for (const Case& c : cases) {
    const transfer::TagDecision decision = transfer::ClassifyTagRecord(c.record, areas, 50);
    EXPECT_EQ(decision.verdict, c.verdict) << c.label;
    EXPECT_EQ(decision.path, c.path) << c.label;
  }
}

TEST(ClassifyTagRecord, APathThatLostItsBackslashGetsItBack) {
  // 40 columns of path, no room left for the closing "\".
  const std::string path = "C:\\" + std::string(31, 'D') + "\\GAMES";
  // Guards the premise: 3 + 31 + 6 characters fill the field exactly, so neither a blank nor the
  // backslash fits.
  ASSERT_EQ(path.size(), 40u);
  door::Area area;
  area.path = path;
  const auto decision = transfer::ClassifyTagRecord(MakeTagRecord("X.ZIP", 1), {area}, 0);
  EXPECT_EQ(decision.verdict, TagVerdict::kLookUp);
  // One backslash is put in here, while the blank-filled paths above, which still have theirs, do
  // not get a second.
  EXPECT_EQ(decision.path, path + "\\X.ZIP");
}

// The name is good and the level very high, so the missing area is the one reason left to reject.
TEST(ClassifyTagRecord, AnEmptyAreaTableListsNothing) {
  EXPECT_EQ(transfer::ClassifyTagRecord(MakeTagRecord("A", 1), {}, 65535).verdict,
            TagVerdict::kNoSuchArea);
}

// The name must be a DOS 8.3 name: anything else names no file the BBS
// could offer (and a path, a wildcard or a NUL could reach other files).
TEST(TagRecordNamesDosFile, TakesDosNamesOnly) {
  struct Case {
    // A std::string and not a char pointer, so that a name can hold a NUL.
    std::string name;
    bool names_dos_file;
    int length_byte = -1;  // the name's length
  };
  // The accepted names go up to the full 8 + 3 characters, as in {A}_$!#% with @^`. ABCDEFGHI.ZIP
  // has nine before the dot, and its length byte of 13 already exceeds the 12 name bytes. The last
  // two rows reuse a name accepted above, so the length byte alone rejects them.
  const Case cases[] = {
      {"GAME.ZIP", true},
      {"A", true},
      {"READ-ME.TXT", true},
      {"ABCDEFGH.ZIP", true},
      {"LONGNA~1.ZIP", true},
      {"game.zip", true},
      {"{A}_$!#%.@^`", true},
      {"(A)-'&.~", true},
      {"", false},
      {".PROFILE", false},
      {"A..B", false},
      {"ABCDEFGHI.ZIP", false},
      {"A.ZIPX", false},
      {"A.", false},
      {"A:B", false},
      {"A\\B", false},
      {"A/B", false},
      {"*", false},
      {"?", false},
      {".", false},
      {"..", false},
      {"A B.TXT", false},
      {"A+B.TXT", false},
      {"A,B", false},
      {"A;B", false},
      {"A=B", false},
      {"A[B]", false},
      {"A\"B", false},
      {"A<B>", false},
      {"A|B", false},
      {"A\tB", false},
      {"A\x7F", false},
      {std::string("A\0B", 3), false},
      {"\x1B[2J", false},
      {"\x80\x9A.TXT", false},
      {"ABCDEFGH.ZIP", false, 14},  // reaches into the area bytes
      {"ABCDEFGH.ZIP", false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transfer::TagRecordNamesDosFile(MakeTagRecord(c.name, 1, c.length_byte)),
              c.names_dos_file)
        << c.name << " length " << c.length_byte;
  }
}

TEST(SecurityLevelValue, ReadsTheDecimalText) {
  EXPECT_EQ(transfer::SecurityLevelValue("65535"), 65535u);
  EXPECT_EQ(transfer::SecurityLevelValue("50"), 50u);
  EXPECT_EQ(transfer::SecurityLevelValue(""), 0u);
  EXPECT_EQ(transfer::SecurityLevelValue("abc"), 0u);  // no number: no access above 0
  // A number too large for 32 bits stops at the maximum, 4294967295, and does not wrap round to a
  // small level.
  EXPECT_EQ(transfer::SecurityLevelValue("99999999999"), 4294967295u);
}

}  // namespace
