/*
 * Tests how the lines of QUIV.CFG become a DoorConfig, and where that file is looked for. The
 * cases follow the order ParseConfig, ConfigIsValid, AddDirectorySeparators, then a look at the
 * fields. Most inputs are a complete set of lines with one key removed, replaced or added through
 * With and Without, so a failing case points at a single setting. The last two tests cover the
 * list of candidate paths and the warnings for lines that look like settings but are read as
 * comments.
 */
#include <gtest/gtest.h>

#include "door/config.h"

namespace door {
namespace {

// A complete, valid configuration that the other cases vary. QUIV_DIR already ends in a backslash
// and the other two directories do not, so both branches of adding the separator are met. The
// upload limit and the time limit are left out on purpose of the defaults checked below.
const std::vector<std::string> kGoodLines = {
    "RA_DIR=C:\\RA",   "QUIV_DIR=C:\\QUIV\\", "TAG_DIR=C:\\RA\\TAGS", "METHOD=FBBS",
    "COMP_UTIL=7z a $1 $2", "DL_COM=sz $2",  "UL_COM=rz",
};

// Takes the lines by value, so kGoodLines stays untouched. The additions go to the end, where a
// repeated key overrides the earlier one.
std::vector<std::string> With(std::vector<std::string> lines, std::initializer_list<std::string> more) {
  lines.insert(lines.end(), more);
  return lines;
}

// Removes the lines that begin with key. Callers pass the "=" as well, so a longer key with the
// same beginning would not be removed.
std::vector<std::string> Without(std::vector<std::string> lines, std::string_view key) {
  std::erase_if(lines, [&](const std::string& line) { return line.starts_with(key); });
  return lines;
}

TEST(Config, ReadsEveryKeyAndAddsSeparators) {
  DoorConfig config = ParseConfig(kGoodLines);
  // Validation has to come before the separators are added: an empty directory turns into "\"
  // there and could no longer be told from one that was set.
  ASSERT_TRUE(ConfigIsValid(config));
  AddDirectorySeparators(config);
  EXPECT_EQ(config.ra_dir, "C:\\RA\\");
  EXPECT_EQ(config.quiv_dir, "C:\\QUIV\\");  // keeps its single "\"
  EXPECT_EQ(config.tag_dir, "C:\\RA\\TAGS\\");
  EXPECT_EQ(config.method, "FBBS");
  EXPECT_EQ(config.comp_util, "7z a $1 $2");
  EXPECT_EQ(config.dl_com, "sz $2");
  EXPECT_EQ(config.ul_com, "rz");
}

TEST(Config, ValuesKeepLeadingBlanksAndLoseTrailingOnes) {
  const DoorConfig config = ParseConfig({"DL_COM=  sz $2   ", "COMP_UTIL=\tzip\t"});
  EXPECT_EQ(config.dl_com, "  sz $2");
  EXPECT_EQ(config.comp_util, "\tzip\t");  // only blanks are trimmed
}

TEST(Config, Validation) {
  struct Case {
    const char* label;
    std::vector<std::string> lines;
    bool valid;
  };
  // Trailing blanks are trimmed before METHOD is compared but leading ones are not, hence "FDB  "
  // passes and " FDB" fails. TAG_DIR may be empty only with FDB. The upload limit runs from 1 to
  // 4194304 KB, which is 4 GiB, and TIME_LIMIT takes yes or no in either case but no other word.
  const Case cases[] = {
      {"complete", kGoodLines, true},
      {"fdb in lower case", With(Without(kGoodLines, "METHOD="), {"METHOD=fdb"}), false},
      {"blank before FDB", With(Without(kGoodLines, "METHOD="), {"METHOD= FDB"}), false},
      {"FDB with trailing blanks", With(Without(kGoodLines, "METHOD="), {"METHOD=FDB  "}), true},
      {"METHOD missing", Without(kGoodLines, "METHOD="), false},
      {"another METHOD", With(Without(kGoodLines, "METHOD="), {"METHOD=FILES"}), false},
      {"QUIV_DIR missing", Without(kGoodLines, "QUIV_DIR="), false},
      {"QUIV_DIR only blanks", With(Without(kGoodLines, "QUIV_DIR="), {"QUIV_DIR=   "}), false},
      {"empty TAG_DIR with FBBS", With(Without(kGoodLines, "TAG_DIR="), {"TAG_DIR="}), false},
      {"empty TAG_DIR with FDB",
       With(Without(Without(kGoodLines, "TAG_DIR="), "METHOD="), {"TAG_DIR=", "METHOD=FDB"}), true},
      {"DL_COM missing", Without(kGoodLines, "DL_COM="), false},
      {"COMP_UTIL missing", Without(kGoodLines, "COMP_UTIL="), false},
      {"UL_COM missing", Without(kGoodLines, "UL_COM="), true},
      {"RA_DIR missing", Without(kGoodLines, "RA_DIR="), true},
      {"method key in lower case", With(Without(kGoodLines, "METHOD="), {"method=FBBS"}), false},
      {"method key indented", With(Without(kGoodLines, "METHOD="), {" METHOD=FBBS"}), false},
      {"blank before the =", With(Without(kGoodLines, "METHOD="), {"METHOD =FBBS"}), false},
      {"nothing at all", {}, false},
      {"an upload limit", With(kGoodLines, {"UL_LIMIT_KB=64"}), true},
      {"the largest upload limit", With(kGoodLines, {"UL_LIMIT_KB=4194304"}), true},
      {"an upload limit of 0", With(kGoodLines, {"UL_LIMIT_KB=0"}), false},
      {"an upload limit past the largest", With(kGoodLines, {"UL_LIMIT_KB=4194305"}), false},
      {"an upload limit in words", With(kGoodLines, {"UL_LIMIT_KB=1M"}), false},
      {"the time limit off", With(kGoodLines, {"TIME_LIMIT=No"}), true},
      {"the time limit on", With(kGoodLines, {"TIME_LIMIT=yes"}), true},
      {"the time limit misspelt", With(kGoodLines, {"TIME_LIMIT=off"}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ConfigIsValid(ParseConfig(c.lines)), c.valid);
  }
}

TEST(Config, UploadLimitAndTimeLimit) {
  // Without UL_LIMIT_KB the limit is 1024 KB, or 1048576 bytes; a value of 64 gives 65536.
  EXPECT_EQ(UploadLimitBytes(ParseConfig(kGoodLines)), 1024u * 1024);
  EXPECT_EQ(UploadLimitBytes(ParseConfig(With(kGoodLines, {"UL_LIMIT_KB=64"}))), 64u * 1024);
  EXPECT_TRUE(KeepsCallerTime(ParseConfig(kGoodLines)));
  EXPECT_FALSE(KeepsCallerTime(ParseConfig(With(kGoodLines, {"TIME_LIMIT=NO"}))));
}

TEST(Config, KeysMatchOnlyInColumnOneAndInCapitals) {
  // None of the three lines sets the key: one is in lower case, one is indented, one starts with a
  // semicolon. The configuration is still valid because RA_DIR is not a required key.
  DoorConfig config = ParseConfig(With(Without(kGoodLines, "RA_DIR="),
                                       {"ra_dir=C:\\LOWER", " RA_DIR=C:\\INDENTED", "; RA_DIR=x"}));
  ASSERT_TRUE(ConfigIsValid(config));
  AddDirectorySeparators(config);
  EXPECT_EQ(config.ra_dir, "\\");  // empty, so the root of the current drive
}

TEST(Config, LaterLineWins) {
  // Three lines set QUIV_DIR here, the one in kGoodLines and the two added, and the last one
  // stands.
  const DoorConfig config =
      ParseConfig(With(kGoodLines, {"QUIV_DIR=C:\\FIRST", "QUIV_DIR=C:\\SECOND"}));
  EXPECT_EQ(config.quiv_dir, "C:\\SECOND");
}

TEST(Config, EmptyTagDirWithFdbBecomesRoot) {
  DoorConfig config =
      ParseConfig(With(Without(Without(kGoodLines, "TAG_DIR="), "METHOD="), {"METHOD=FDB"}));
  ASSERT_TRUE(ConfigIsValid(config));
  AddDirectorySeparators(config);
  EXPECT_EQ(config.tag_dir, "\\");
}

TEST(ConfigLocation, CurrentDirectoryThenProgramDirectoryThenEtc) {
  struct Case {
    const char* program_path;
    std::vector<std::string> expected;
  };
  const std::string etc(kSystemConfigPath);
  // The program's directory is what precedes the last separator of either kind, that separator
  // included. It counts only from 4 characters on: "/ab/" has 4 and is searched, "/a/" and "C:\"
  // have 3 and are skipped. The order of the list is the order of preference.
  const Case cases[] = {
      {"/opt/quiv/quivdoor", {"QUIV.CFG", "/opt/quiv/QUIV.CFG", etc}},
      {"/usr/bin/quivdoor", {"QUIV.CFG", "/usr/bin/QUIV.CFG", etc}},
      {"C:\\DOORS\\QUIV.EXE", {"QUIV.CFG", "C:\\DOORS\\QUIV.CFG", etc}},
      {"C:\\DOORS/bin\\QUIV.EXE", {"QUIV.CFG", "C:\\DOORS/bin\\QUIV.CFG", etc}},
      // Shorter than 4 characters (a root directory): no program directory.
      {"C:\\QUIV.EXE", {"QUIV.CFG", etc}},
      {"/quivdoor", {"QUIV.CFG", etc}},
      {"/a/quivdoor", {"QUIV.CFG", etc}},
      {"/ab/quivdoor", {"QUIV.CFG", "/ab/QUIV.CFG", etc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program_path);
    EXPECT_EQ(ConfigCandidates(c.program_path), c.expected);
  }
}

// Lines that look like settings but set nothing are warned about; real
// settings and prose comments are not.
TEST(Config, UnknownSettingWarnings) {
  struct Case {
    const char* line;
    const char* warning;  // nullptr: none
  };
  // A known key that is misspelt only in case or blanks gets advice on how to write it; an unknown
  // key in the form of a setting is reported as no key. Text with words before the key, a name
  // starting with a digit or an empty name gives no warning.
  const Case cases[] = {
      {"SEND_TAGED=yes", "\"SEND_TAGED=yes\" is read as a comment: SEND_TAGED= is no key of the door's"},
      {"METHOD = FBBS",
       "\"METHOD = FBBS\" is read as a comment: write METHOD= in column 1, in capitals, with no "
       "blank before \"=\""},
      {"ra_dir=C:\\RA",
       "\"ra_dir=C:\\RA\" is read as a comment: write RA_DIR= in column 1, in capitals, with no "
       "blank before \"=\""},
      {" RA_DIR=C:\\RA",
       "\" RA_DIR=C:\\RA\" is read as a comment: write RA_DIR= in column 1, in capitals, with no "
       "blank before \"=\""},
      {"METHOD=FBBS", nullptr},
      {"DL_COM=sz -q $2 a=b", nullptr},
      {"SEND_TAGGED=yes", nullptr},
      {"", nullptr},
      {"The archiver's own output must not reach the caller's line:", nullptr},
      {"; RA_DIR=x", nullptr},
      {"Use COMP_UTIL=7z a $1 $2 for 7-Zip", nullptr},
      {"2ND=x", nullptr},
      {"=value", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<std::string> warning = UnknownSettingWarning(c.line);
    if (c.warning == nullptr) {
      // The message is evaluated only when the check fails, which is when warning holds a value.
      EXPECT_FALSE(warning) << *warning;
    } else {
      // The substitute text makes a missing warning fail as a plain mismatch, without reading an
      // empty optional.
      EXPECT_EQ(warning.value_or("(none)"), c.warning);
    }
  }
}

}  // namespace
}  // namespace door
