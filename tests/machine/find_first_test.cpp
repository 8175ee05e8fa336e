/*
 * Checks the DOS file search: which host files a pattern and an attribute mask can find, and what
 * is written to the result block. Tests lay out files under drive C and search through the
 * fixture's Dos object; most reduce the outcome to a short string, while others read the block's
 * fields or raw bytes. The last test leaves the disk out and feeds byte strings to the parser of
 * Samba's stored attributes, the same forms that the hidden and system test writes to real files.
 */
#include <sys/stat.h>
#include <sys/xattr.h>

#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "machine/dos/attributes.h"
#include "machine/dos/files.h"
#include "tests/machine/dos_fixture.h"

namespace quiv_test {
namespace {

using machine::DosErrorCode;
using machine::FindData;

// With no bits in the mask, hidden and system files are passed over, while plain and read-only
// ones are still found.
constexpr std::uint8_t kNormalOnly = 0;
constexpr std::uint8_t kHiddenSystem = machine::kAttrHidden | machine::kAttrSystem;

class FindFirstTest : public DosFixture {
 protected:
  // The name found, or the error's number in brackets.
  std::string find(std::string_view pattern, std::uint8_t mask) {
    FindData block;
    const DosErrorCode error = dos().find_first(pattern, mask, block);
    // File not found comes out as "[2]" and path not found as "[3]", so one string comparison
    // covers both success and failure.
    if (error != DosErrorCode::kNone) return "[" + std::to_string(static_cast<int>(error)) + "]";
    return block.name();
  }

  // Sets the attribute that Samba keeps; false when the file system refuses.
  bool set_dos_attrib(const std::filesystem::path& file, std::string_view value) {
    // The size is passed explicitly because the binary form contains NUL bytes. On failure errno
    // is left for the caller's skip message.
    return setxattr(file.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
  }
};

// Every kind of entry lies in one directory, so each pattern also has to pass over the others. The
// host returns directory entries in no fixed order, so expecting A.TXT for *.TXT requires the
// search to order them itself.
TEST_F(FindFirstTest, WildcardsAndWhatNeverMatches) {
  put("c/b.txt");
  put("c/A.TXT");
  put("c/c.Dat");
  put("c/README");
  put("c/longfilename.txt");
  put("c/with space.txt");
  put("c/.hidden");
  dir("c/D.TXT");
  ASSERT_EQ(mkfifo((root() / "c/E.TXT").c_str(), 0644), 0);
  // Link targets are relative to the link's own directory, so F.TXT points to c/b.txt. It is found
  // under the link's name, not the target's.
  std::filesystem::create_symlink("b.txt", root() / "c/F.TXT");
  std::filesystem::create_symlink("missing.txt", root() / "c/G.TXT");
  std::filesystem::create_directory_symlink("D.TXT", root() / "c/H.TXT");
  put("c/Area/foo.zip");

  struct Case {
    const char* pattern;
    std::uint8_t mask;
    const char* found;  // a name, or the DOS error in brackets
  };
  // A missing directory or drive gives 3; an existing directory without a match gives 2, even for
  // "C:\AREA\" with its empty last component. Patterns are held against short names:
  // longfilename.txt is too long to be found as typed, but LONG*.* matches its mangled form
  // LONGF~KO.TXT. "C:\*" finds README and not the directory Area, which has no extension either.
  const Case cases[] = {
      {"C:\\*.TXT", kNormalOnly, "A.TXT"},
      {"C:\\*.*", kHiddenSystem, "A.TXT"},
      {"C:\\B*.*", kNormalOnly, "B.TXT"},
      {"C:\\?.DAT", kNormalOnly, "C.DAT"},
      {"C:\\c.DAT", kNormalOnly, "C.DAT"},
      {"C:\\*", kNormalOnly, "README"},
      {"C:\\D.TXT", 0x16, "[2]"},  // a directory, even with the directory bit
      {"C:\\D*.*", 0x16, "[2]"},
      {"C:\\E.TXT", kHiddenSystem, "[2]"},  // a FIFO
      {"C:\\E*.*", kHiddenSystem, "[2]"},
      {"C:\\F.TXT", kNormalOnly, "F.TXT"},  // a link to a file
      {"C:\\G.TXT", kNormalOnly, "[2]"},    // a dangling link
      {"C:\\H.TXT", kNormalOnly, "[2]"},    // a link to a directory
      // A long name: not by itself, but by its mangled short name.
      {"C:\\LONGFILENAME.TXT", kNormalOnly, "[2]"},
      {"C:\\LONG*.*", kNormalOnly, "LONGF~KO.TXT"},
      {"C:\\longf~ko.txt", kNormalOnly, "LONGF~KO.TXT"},
      {"C:\\WITH*.*", kNormalOnly, "WITHS~GH.TXT"},
      {"C:\\HIDDE*.*", kHiddenSystem, "[2]"},  // a name hidden on the host
      {"C:\\*.XYZ", kNormalOnly, "[2]"},
      {"C:\\AREA\\FOO.ZIP", kHiddenSystem, "FOO.ZIP"},
      {"c:/area/*.zip", kHiddenSystem, "FOO.ZIP"},
      {"C:\\AREA\\", kHiddenSystem, "[2]"},
      {"C:\\NONE\\*.*", kHiddenSystem, "[3]"},
      {"C:\\NONE\\FOO.ZIP", kHiddenSystem, "[3]"},
      {"Q:\\*.*", kHiddenSystem, "[3]"},
  };
  for (const Case& c : cases) EXPECT_EQ(find(c.pattern, c.mask), c.found) << c.pattern;
}

TEST_F(FindFirstTest, HiddenAndSystemOnlyWithTheirBitsInTheMask) {
  const std::filesystem::path hidden = put("c/A.TXT");
  const std::filesystem::path system = put("c/B.TXT");
  put("c/C.TXT");
  // Samba's text form, and its binary form (version 5: empty text, version,
  // switch, valid flags, attribute).
  const std::string blob("\0\0\x05\0\x05\0\0\0\x11\0\0\0\x24\0\0\0\0\0\0\0\0\0\0\0", 24);
  // Some file systems refuse user attributes; the test is then skipped, as no file could be marked
  // hidden or system.
  if (!set_dos_attrib(hidden, "0x2") || !set_dos_attrib(system, blob)) {
    GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
  }
  // Each mask admits one more file ahead of C.TXT: none gives C, the system bit adds B, the hidden
  // bit adds A. A plain file needs no bit.
  EXPECT_EQ(find("C:\\*.TXT", kNormalOnly), "C.TXT");
  EXPECT_EQ(find("C:\\*.TXT", machine::kAttrSystem), "B.TXT");
  EXPECT_EQ(find("C:\\*.TXT", machine::kAttrHidden), "A.TXT");
  // Naming the file exactly does not help: its system bit is missing from the mask.
  EXPECT_EQ(find("C:\\B.TXT", machine::kAttrHidden), "[2]");

  FindData block;
  ASSERT_EQ(dos().find_first("C:\\A.TXT", kHiddenSystem, block), DosErrorCode::kNone);
  // The stored value was only 0x2, so the archive bit is added by the search itself.
  EXPECT_EQ(block.attribute(), machine::kAttrArchive | machine::kAttrHidden);
  ASSERT_EQ(dos().find_first("C:\\B.TXT", kHiddenSystem, block), DosErrorCode::kNone);
  EXPECT_EQ(block.attribute(), machine::kAttrArchive | machine::kAttrSystem);
}

TEST_F(FindFirstTest, FindDataBytesAtTheirOffsets) {
  const std::filesystem::path file = put("c/Files/data.bin", std::string(1234, 'd'));
  set_local_mtime(file, 2019, 1, 15, 13, 45, 31);
  FindData block;
  // Fills the block with a non-zero pattern, so that bytes the search fails to write show up in
  // the full comparison.
  block.bytes.fill(0xAA);
  ASSERT_EQ(dos().find_first("C:\\FILES\\DATA.BIN", kHiddenSystem, block), DosErrorCode::kNone);

  std::array<std::uint8_t, FindData::kSize> expected{};
  expected[21] = 0x20;                              // archive
  // Seconds are kept in steps of two, so 31 is stored as 15. The sum is 26624 + 1440 + 15 = 28079,
  // or 0x6DAF, stored low byte first as AF 6D.
  const std::uint16_t time = 13 << 11 | 45 << 5 | 31 / 2;
  // Years count from 1980: 39 << 9 is 19968, plus 32 for January and 15 for the day gives 20015,
  // or 0x4E2F.
  const std::uint16_t date = (2019 - 1980) << 9 | 1 << 5 | 15;
  expected[22] = time & 0xFF;
  expected[23] = time >> 8;
  expected[24] = date & 0xFF;
  expected[25] = date >> 8;
  // 1234 is 0x04D2, so the bytes are D2 04; the upper two bytes of the size stay zero.
  expected[26] = 1234 & 0xFF;
  expected[27] = 1234 >> 8;
  const std::string name = "DATA.BIN";
  std::copy(name.begin(), name.end(), expected.begin() + 30);
  EXPECT_EQ(block.bytes, expected);

  // Replaces the whole mode. With no write permission left, the file must be reported as
  // read-only, and a mask of 0 must still find it.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read);
  ASSERT_EQ(dos().find_first("C:\\FILES\\DATA.BIN", kNormalOnly, block), DosErrorCode::kNone);
  EXPECT_EQ(block.attribute(), machine::kAttrArchive | machine::kAttrReadOnly);
}

TEST_F(FindFirstTest, SizeAndDateLimits) {
  const std::filesystem::path big = put("c/BIG.DAT", "");
  // 5 GiB does not fit the 32-bit size field. The size must stop at 4294967295; plain truncation
  // would give 1073741824, a believable but wrong value. The ull suffix keeps the shift from
  // overflowing int.
  std::filesystem::resize_file(big, 5ull << 30);  // sparse
  const std::filesystem::path old = put("c/OLD.DAT");
  set_local_mtime(old, 1975, 6, 1, 12, 0, 0);
  FindData block;
  ASSERT_EQ(dos().find_first("C:\\BIG.DAT", kNormalOnly, block), DosErrorCode::kNone);
  EXPECT_EQ(block.size(), 4294967295u);
  ASSERT_EQ(dos().find_first("C:\\OLD.DAT", kNormalOnly, block), DosErrorCode::kNone);
  // 1975 lies before the first year the date field can hold, so the date is raised to year 0,
  // month 1, day 1, which is 33. The time becomes midnight instead of keeping the file's 12:00.
  EXPECT_EQ(block.date(), 1 << 5 | 1);  // 1980-01-01
  EXPECT_EQ(block.time(), 0);
}

TEST_F(FindFirstTest, NothingFoundLeavesTheBlockAsItWas) {
  put("c/A.TXT");
  FindData block;
  // A recognisable pattern, so that even a block cleared to zero would count as changed. Both
  // kinds of failure are tried on it.
  block.bytes.fill(0xAA);
  const FindData before = block;
  EXPECT_EQ(dos().find_first("C:\\*.ZIP", kHiddenSystem, block), DosErrorCode::kFileNotFound);
  EXPECT_EQ(dos().find_first("C:\\NONE\\*.*", kHiddenSystem, block), DosErrorCode::kPathNotFound);
  EXPECT_EQ(block.bytes, before.bytes);
}

// While listings are kept, what Dos itself creates and deletes is still seen.
TEST_F(FindFirstTest, KeptListingsFollowChangesThroughDos) {
  put("c/Area/a.old");
  // Held in a variable so that it lives until the end of the test and covers all the searches
  // below.
  const auto keep = dos().keep_listings();
  // This search must come before the file is created: it makes a listing without X.NEW, which the
  // later search would wrongly reuse if creation did not update it.
  EXPECT_EQ(find("C:\\AREA\\*.NEW", kNormalOnly), "[2]");
  EXPECT_EQ(find("C:\\AREA\\*.OLD", kNormalOnly), "A.OLD");
  // The writer is a temporary, destroyed at the end of this statement, before the next search
  // runs.
  dos().open_text_write("C:\\AREA\\x.new").write_line("new");
  EXPECT_EQ(find("C:\\AREA\\*.NEW", kNormalOnly), "X.NEW");
  EXPECT_EQ(find("C:\\AREA\\X.NEW", kNormalOnly), "X.NEW");
  ASSERT_EQ(dos().delete_file("C:\\AREA\\A.OLD"), DosErrorCode::kNone);
  EXPECT_EQ(find("C:\\AREA\\*.OLD", kNormalOnly), "[2]");
  // Repeats the search with the exact name in another case, since a name without wildcards must
  // not find the deleted file either.
  EXPECT_EQ(find("C:\\area\\A.old", kNormalOnly), "[2]");
}

TEST(DosAttributes, SambaExtendedAttributeForms) {
  struct Case {
    const char* label;
    std::string value;
    std::optional<std::uint32_t> bits;
  };
  // The version follows the text and its NUL at the next even offset: byte 2 after an empty text,
  // byte 6 after "0x22". Version 1 has its attribute right after the switch, while 3 to 5 put the
  // valid flags in between. Flags of 0x10 lack the lowest bit, so the 0x06 behind them is ignored
  // and the result is nullopt.
  const std::vector<Case> cases = {
      {"text", "0x2", 0x2},
      {"text, upper X", "0X26", 0x26},
      {"text with its NUL", std::string("0x20\0", 5), 0x20},
      {"version 3 blob after its text",
       std::string("0x22\0\0\x03\0\x03\0\0\0\x0f\0\0\0\x22\0\0\0", 20), 0x22},
      {"version 4 blob", std::string("\0\0\x04\0\x04\0\0\0\x01\0\0\0\x06\0\0\0", 16), 0x06},
      {"version 1 blob", std::string("\0\0\x01\0\x01\0\0\0\x04\0\0\0", 12), 0x04},
      {"attribute not valid", std::string("\0\0\x05\0\x05\0\0\0\x10\0\0\0\x06\0\0\0", 16),
       std::nullopt},
      {"cut short", std::string("\0\0\x05\0\x05\0", 6), std::nullopt},
      {"not a form", "hidden", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // The span takes its length from the string, so that embedded NULs reach the parser and the
    // cut-short row really ends after six bytes.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(c.value.data()), c.value.size());
    EXPECT_EQ(machine::parse_dos_attrib_xattr(bytes), c.bits) << c.label;
  }
}

}  // namespace
}  // namespace quiv_test
