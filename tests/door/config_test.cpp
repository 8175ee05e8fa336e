#include <gtest/gtest.h>

#include "door/config.h"

namespace door {
namespace {

const std::vector<std::string> kGoodLines = {
    "RA_DIR=C:\\RA",   "QUIV_DIR=C:\\QUIV\\", "TAG_DIR=C:\\RA\\TAGS", "METHOD=FBBS",
    "COMP_UTIL=7z a $1 $2", "DL_COM=sz $2",  "UL_COM=rz",
};

std::vector<std::string> With(std::vector<std::string> lines, std::initializer_list<std::string> more) {
  lines.insert(lines.end(), more);
  return lines;
}

std::vector<std::string> Without(std::vector<std::string> lines, std::string_view key) {
  std::erase_if(lines, [&](const std::string& line) { return line.starts_with(key); });
  return lines;
}

TEST(Config, ReadsEveryKeyAndAddsSeparators) {
  DoorConfig config = ParseConfig(kGoodLines);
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
  EXPECT_EQ(UploadLimitBytes(ParseConfig(kGoodLines)), 1024u * 1024);
  EXPECT_EQ(UploadLimitBytes(ParseConfig(With(kGoodLines, {"UL_LIMIT_KB=64"}))), 64u * 1024);
  EXPECT_TRUE(KeepsCallerTime(ParseConfig(kGoodLines)));
  EXPECT_FALSE(KeepsCallerTime(ParseConfig(With(kGoodLines, {"TIME_LIMIT=NO"}))));
}

TEST(Config, KeysMatchOnlyInColumnOneAndInCapitals) {
  DoorConfig config = ParseConfig(With(Without(kGoodLines, "RA_DIR="),
                                       {"ra_dir=C:\\LOWER", " RA_DIR=C:\\INDENTED", "; RA_DIR=x"}));
  ASSERT_TRUE(ConfigIsValid(config));
  AddDirectorySeparators(config);
  EXPECT_EQ(config.ra_dir, "\\");  // empty, so the root of the current drive
}

TEST(Config, LaterLineWins) {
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

TEST(ConfigLocation, CurrentDirectoryThenProgramDirectory) {
  struct Case {
    bool in_current_directory;
    const char* program_path;
    const char* expected;
  };
  const Case cases[] = {
      {true, "/opt/quiv/quivdoor", "QUIV.CFG"},
      {false, "/opt/quiv/quivdoor", "/opt/quiv/QUIV.CFG"},
      {false, "C:\\DOORS\\QUIV.EXE", "C:\\DOORS\\QUIV.CFG"},
      {false, "C:\\DOORS/bin\\QUIV.EXE", "C:\\DOORS/bin\\QUIV.CFG"},
      // Shorter than 4 characters (a root directory): the current directory after all.
      {false, "C:\\QUIV.EXE", "QUIV.CFG"},
      {false, "/quivdoor", "QUIV.CFG"},
      {false, "/a/quivdoor", "QUIV.CFG"},
      {false, "/ab/quivdoor", "/ab/QUIV.CFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program_path);
    EXPECT_EQ(ConfigFilePath(c.in_current_directory, c.program_path), c.expected);
  }
}

}  // namespace
}  // namespace door
