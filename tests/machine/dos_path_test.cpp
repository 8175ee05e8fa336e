/*
 * Checks how DOS paths and names are turned into host files and back. The path tests share one
 * small tree on disk and a drive table with C and D mapped; a resolver built on that table returns
 * a host path, an error and an existence flag to compare. One test instead fills a table from
 * environment variables, after a guard has put the existing ones aside. The name tests need no
 * files: they pass strings straight to the matching, shortening, mangling and quoting functions,
 * and give a directory listing its names directly.
 */
#include "machine/dos/path.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "tests/machine/dos_fixture.h"

namespace quiv_test {
namespace {

using machine::DosErrorCode;

// The base constructor runs first and creates the "c" folder, then this one fills it. The three
// files in Twin differ only in case, so the host file system must tell case apart; otherwise they
// would collapse into one file and the spelling rows would fail.
class DosPathTest : public DosFixture {
 protected:
  DosPathTest() {
    put("c/RA/FILES.RA");
    put("c/RA/Config.ra");
    put("c/Files/Area1/foo.zip");
    put("c/Twin/readme.txt");
    put("c/Twin/README.TXT");
    put("c/Twin/ReadMe.Txt");
    put("outside.txt");  // beside drive C's directory: never reachable through it
    dir("d");
    drives_.map('C', root() / "c");
    drives_.map('D', root() / "d");
  }
  // The base class's table is local to its constructor, so the resolver tests need this one, which
  // also maps D.
  machine::DriveTable drives_;
};

// Rules: a drive path resolves under its drive's directory; names match
// ignoring case with the exact spelling first, else the first variant in byte
// order; a name that does not exist keeps its spelling; every directory must
// exist; ".." stops at the drive's root.
TEST_F(DosPathTest, ResolvesTheTable) {
  struct Case {
    const char* label;
    // A std::string, not a char pointer, because one row carries an embedded NUL with more text
    // behind it.
    std::string path;
    const char* host;  // relative to the temporary directory; "" when not checked
    DosErrorCode error;
    bool exists;
  };
  // Only known at run time. Rows built on it have no drive letter, yet their components are still
  // matched ignoring case.
  const std::string absolute = root().string();
  // Two rows traced: for rEADME.TXT no spelling is exact, and README.TXT sorts before ReadMe.Txt
  // and readme.txt because upper-case letters have lower byte values. For C:\RA\..\..\OUTSIDE.TXT
  // the first ".." returns to the root and the second stays there, giving c/OUTSIDE.TXT. That name
  // does not exist, but its directory does, so the result is kNone with exists false; only a
  // missing directory or drive, or an empty path, gives kPathNotFound.
  const std::vector<Case> cases = {
      {"exact", "C:\\RA\\FILES.RA", "c/RA/FILES.RA", DosErrorCode::kNone, true},
      {"lower case, slashes", "c:/ra/files.ra", "c/RA/FILES.RA", DosErrorCode::kNone, true},
      {"mixed separators", "C:\\ra/Files.Ra", "c/RA/FILES.RA", DosErrorCode::kNone, true},
      {"mixed-case file on disk", "C:\\RA\\CONFIG.RA", "c/RA/Config.ra", DosErrorCode::kNone,
       true},
      {"drive without root", "C:RA\\CONFIG.RA", "c/RA/Config.ra", DosErrorCode::kNone, true},
      {"three levels", "C:\\FILES\\AREA1\\FOO.ZIP", "c/Files/Area1/foo.zip", DosErrorCode::kNone,
       true},
      {"new file keeps spelling", "C:\\ra\\New.Dat", "c/RA/New.Dat", DosErrorCode::kNone, false},
      {"exact variant wins (lower)", "C:\\TWIN\\readme.txt", "c/Twin/readme.txt",
       DosErrorCode::kNone, true},
      {"exact variant wins (upper)", "C:\\TWIN\\README.TXT", "c/Twin/README.TXT",
       DosErrorCode::kNone, true},
      {"exact variant wins (mixed)", "C:\\TWIN\\ReadMe.Txt", "c/Twin/ReadMe.Txt",
       DosErrorCode::kNone, true},
      {"no exact variant: first in byte order", "C:\\TWIN\\rEADME.TXT", "c/Twin/README.TXT",
       DosErrorCode::kNone, true},
      {"dot components", "C:\\.\\RA\\.\\FILES.RA", "c/RA/FILES.RA", DosErrorCode::kNone, true},
      {"dot-dot inside the drive", "C:\\RA\\..\\FILES\\AREA1\\FOO.ZIP", "c/Files/Area1/foo.zip",
       DosErrorCode::kNone, true},
      {"dot-dot clamped at the root", "C:\\..\\..\\RA\\FILES.RA", "c/RA/FILES.RA",
       DosErrorCode::kNone, true},
      {"dot-dot cannot reach beside the drive", "C:\\RA\\..\\..\\OUTSIDE.TXT", "c/OUTSIDE.TXT",
       DosErrorCode::kNone, false},
      {"drive root", "C:\\", "c", DosErrorCode::kNone, true},
      {"bare drive", "C:", "c", DosErrorCode::kNone, true},
      {"path ends at its NUL", std::string("C:\\RA\\FILES.RA") + '\0' + "\\..\\..\\x", "c/RA/FILES.RA",
       DosErrorCode::kNone, true},
      {"empty drive", "D:\\X.DAT", "d/X.DAT", DosErrorCode::kNone, false},
      {"host path, other case", absolute + "/c/ra/files.ra", "c/RA/FILES.RA",
       DosErrorCode::kNone, true},
      {"host path, backslashes", absolute + "\\c\\RA\\config.RA", "c/RA/Config.ra",
       DosErrorCode::kNone, true},
      {"missing directory", "C:\\NOPE\\X.DAT", "", DosErrorCode::kPathNotFound, false},
      {"missing middle directory", "C:\\FILES\\AREA2\\FOO.ZIP", "", DosErrorCode::kPathNotFound,
       false},
      {"a file used as a directory", "C:\\RA\\FILES.RA\\X", "", DosErrorCode::kPathNotFound,
       false},
      {"unmapped drive", "E:\\RA\\FILES.RA", "", DosErrorCode::kPathNotFound, false},
      {"unmapped drive, lower case", "e:x", "", DosErrorCode::kPathNotFound, false},
      {"empty path", "", "", DosErrorCode::kPathNotFound, false},
  };
  const machine::PathResolver resolver(drives_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const machine::Resolution result = resolver.resolve(c.path);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.exists, c.exists);
    // The rows that expect an error leave host empty, so nothing is demanded of the path that
    // comes with an error.
    if (*c.host != '\0') {
      EXPECT_EQ(result.host, root() / c.host);
    }
  }
}

TEST_F(DosPathTest, HostPathsRelativeToTheCurrentDirectory) {
  // Must outlive both resolve calls, since their paths are looked up from the current directory.
  // Its destructor restores the old directory when the body ends, before the fixture's members are
  // destroyed.
  const ScopedChdir in_root(root() / "c");
  const machine::PathResolver resolver(drives_);
  const machine::Resolution found = resolver.resolve("ra\\files.ra");
  EXPECT_EQ(found.error, DosErrorCode::kNone);
  EXPECT_TRUE(found.exists);
  // A relative path stays relative: only the spelling and the separators change, and no current
  // directory is put in front.
  EXPECT_EQ(found.host, std::filesystem::path("RA/FILES.RA"));
  // Without a drive there is no root to clamp at, so the leading ".." is kept and really leads out
  // of "c" and back in.
  EXPECT_EQ(resolver.resolve("../c/RA/Config.RA").host, std::filesystem::path("../c/RA/Config.ra"));
}

// A search pattern cannot be looked up as a file, so the path is split: the directory part is
// resolved with the usual case matching, and the last component is handed back untouched for the
// caller to match.
TEST_F(DosPathTest, DirectoryOfKeepsTheLastComponentAsWritten) {
  const machine::PathResolver resolver(drives_);
  std::string last;
  const machine::Resolution directory = resolver.resolve_directory_of("c:\\files\\area1\\*.ZIP", &last);
  EXPECT_EQ(directory.error, DosErrorCode::kNone);
  EXPECT_EQ(directory.host, root() / "c/Files/Area1");
  EXPECT_EQ(last, "*.ZIP");

  // A trailing separator means the whole path is the directory. As last still holds "*.ZIP" from
  // the call above, the next check also proves that it is overwritten with an empty string.
  EXPECT_EQ(resolver.resolve_directory_of("C:\\RA\\", &last).host, root() / "c/RA");
  EXPECT_EQ(last, "");
  EXPECT_EQ(resolver.resolve_directory_of("C:\\NOPE\\*.*", &last).error,
            DosErrorCode::kPathNotFound);
}

// Saves and clears every QUIV_DRIVE_* for one test.
class DriveEnvironment {
 public:
  // The value is copied into a std::string before unsetenv, because the pointer from getenv need
  // not stay valid afterwards. Without the clearing, a QUIV_DRIVE_F set by whoever runs the tests
  // would break the check that F is unmapped.
  DriveEnvironment() {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const std::string name = std::string("QUIV_DRIVE_") + letter;
      if (const char* value = std::getenv(name.c_str())) saved_.push_back({name, value});
      unsetenv(name.c_str());
    }
  }
  // Everything is cleared first, so that variables the test added and that were not set before
  // disappear too; then the saved ones are put back.
  ~DriveEnvironment() {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      unsetenv((std::string("QUIV_DRIVE_") + letter).c_str());
    }
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  // Name and value of the variables that were set on entry. One set to an empty string counts as
  // set and is restored as such.
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(DosPathTest, DriveTableFromTheEnvironment) {
  const DriveEnvironment guard;
  setenv("QUIV_DRIVE_C", (root() / "c").c_str(), 1);
  // The trailing slash is deliberate: std::filesystem treats "d/" and "d" as different paths, so
  // the comparison below holds only if the table drops the slash.
  setenv("QUIV_DRIVE_D", (root() / "d/").c_str(), 1);
  // Set but empty counts the same as not set: the drive stays unmapped and no exception is thrown.
  setenv("QUIV_DRIVE_E", "", 1);
  const machine::DriveTable table = machine::DriveTable::from_environment();
  EXPECT_EQ(table.host_directory('C'), root() / "c");
  EXPECT_EQ(table.host_directory('d'), root() / "d");
  EXPECT_EQ(table.host_directory('E'), std::nullopt);
  EXPECT_EQ(table.host_directory('F'), std::nullopt);

  // A directory that is missing and a path that is a regular file must both be refused. C, D and E
  // keep the values accepted above, so G alone can cause the exception.
  for (const std::string& bad : {(root() / "missing").string(), (root() / "c/RA/FILES.RA").string()}) {
    SCOPED_TRACE(bad);
    setenv("QUIV_DRIVE_G", bad.c_str(), 1);
    try {
      machine::DriveTable::from_environment();
      // Reached only when nothing was thrown. ADD_FAILURE records the failure without leaving the
      // test, so the second value is tried as well.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      // The message has to name both the variable and its value, so that a user can tell which
      // setting to correct.
      EXPECT_NE(std::string(error.what()).find("QUIV_DRIVE_G=" + bad), std::string::npos)
          << error.what();
    }
  }
}

TEST(DosNames, WildcardMatchAsFindFirst) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // Base and extension are matched as separate fields. "*" fills the rest of its field, so in
  // A*Z.TXT the Z is ignored and ABC.TXT matches. "?" also accepts the blank after a short name,
  // so FOO?.TXT matches FOO.TXT, while F?O.* fails on FO.C because the O has to be the third
  // character. A pattern without a dot asks for an empty extension, which is why "*" misses
  // FOO.TXT.
  const Case cases[] = {
      {"*.*", "FOO.TXT", true},       {"*.*", "FOO", true},
      {"*", "FOO", true},             {"*", "FOO.TXT", false},
      {"*.", "FOO", true},            {"*.", "FOO.TXT", false},
      {"F?O.*", "FOO.C", true},       {"F?O.*", "FO.C", false},
      {"FOO?.TXT", "FOO.TXT", true},  {"FO?.TXT", "FOOO.TXT", false},
      {"*.T?T", "A.TXT", true},       {"*.TXT", "A.TX", false},
      {"A*Z.TXT", "ABC.TXT", true},   {"files.bbs", "FILES.BBS", true},
      {"FILES.BBS", "FILES.BAK", false}, {"????????.???", "LONGNAME.TXT", true},
      {"*.ZIP", "ZIP", false},        {"QUIV*.NEW", "QUIVSTAR.NEW", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine::dos_wildcard_match(c.pattern, c.name), c.match)
        << c.pattern << " against " << c.name;
  }
}

TEST(DosNames, ShortNamesAsFatReportsThem) {
  struct Case {
    const char* host;
    std::optional<std::string> dos;
  };
  // A name qualifies with a base of one to eight characters and at most three in the extension,
  // after upper-casing. The others give nullopt rather than a shortened name: longername has ten
  // letters, .hidden has no base, "x." ends in a bare dot, and a space, a plus sign or a non-ASCII
  // byte is not accepted.
  const Case cases[] = {
      {"foo.zip", "FOO.ZIP"},
      {"README", "README"},
      {"LongName.Txt", "LONGNAME.TXT"},
      {"~$a&b.(1)", "~$A&B.(1)"},
      {"longername.txt", std::nullopt},
      {"a.text", std::nullopt},
      {".hidden", std::nullopt},
      {"a.b.c", std::nullopt},
      {"x.", std::nullopt},
      {"with space.txt", std::nullopt},
      {"plus+.txt", std::nullopt},
      {"caf\xc3\xa9.txt", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(machine::dos_short_name(c.host), c.dos) << c.host;
}

TEST(DosNames, ShellQuoteForSh) {
  EXPECT_EQ(machine::shell_quote("abc"), "'abc'");
  // An empty argument still needs its quotes, or the shell would drop it from the command.
  EXPECT_EQ(machine::shell_quote(""), "''");
  // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one is added,
  // and the quoting is opened again.
  EXPECT_EQ(machine::shell_quote("it's"), "'it'\\''s'");
  EXPECT_TRUE(machine::dos_names_equal("Files.Bbs", "FILES.BBS"));
  EXPECT_FALSE(machine::dos_names_equal("FILES.BB", "FILES.BBS"));
}

}  // namespace
}  // namespace quiv_test

namespace quiv_test {
namespace {

// Long names get short names the way DOS and Samba show them; the same name
// always gets the same short name, whatever else is in its directory.
TEST(DosNames, MangledShortNames) {
  struct Case {
    const char* host;
    const char* dos;
  };
  // The base gives up to five characters, then come a tilde and two characters, so it never
  // exceeds eight; the extension is cut to three. Spaces and inner dots are dropped, so src.tar.gz
  // starts with SRCTA, and the two bytes of an accented letter become one underscore.
  const Case cases[] = {
      {"A Long Name Program v2.zip", "ALONG~D6.ZIP"},
      {"src.tar.gz", "SRCTA~HN.GZ"},
      {"r\xc3\xa9sum\xc3\xa9.txt", "R_SUM~RE.TXT"},
      {"NoExtensionAtAll", "NOEXT~E5"},
      {"x.longext", "X~EC.LON"},
      {"README.TXT", "README.TXT"},  // an 8.3 name is its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(machine::dos_name_of(c.host), c.dos);
    // Compared as a string_view, since comparing the char pointers would test addresses and not
    // text.
    EXPECT_EQ(machine::looks_mangled(c.dos), std::string_view(c.host) != "README.TXT");
  }
  // Both names share ALONG and ZIP, so only the two characters after the tilde can tell them
  // apart.
  EXPECT_NE(machine::dos_mangled_name("A Long Name Program v1.zip"),
            machine::dos_mangled_name("A Long Name Program v2.zip"));
}

// In a directory: a long name, and two names that differ only in case, of
// which a lookup of the upper-cased name takes one; the other is reached by
// its mangled name. Lookups of the short names find the real files.
TEST(DosNames, MangledNamesInADirectory) {
  // Readme.txt is listed before README.TXT, so the checks below show that the exact upper-case
  // spelling wins, not the first entry.
  const machine::DirectoryListing listing(
      {"A Long Name Program v2.zip", "Readme.txt", "README.TXT", "other.txt", ".hidden file"});
  EXPECT_EQ(listing.dos_name("A Long Name Program v2.zip"),
            machine::dos_mangled_name("A Long Name Program v2.zip"));
  EXPECT_EQ(listing.dos_name("README.TXT"), "README.TXT");
  EXPECT_EQ(listing.dos_name("Readme.txt"), machine::dos_mangled_name("Readme.txt"));
  EXPECT_EQ(listing.dos_name("other.txt"), "OTHER.TXT");
  const std::string* long_name = listing.mangled(machine::dos_mangled_name("A Long Name Program v2.zip"));
  // Stops the test here, as the next line would dereference a null pointer.
  ASSERT_NE(long_name, nullptr);
  EXPECT_EQ(*long_name, "A Long Name Program v2.zip");
  const std::string* loser = listing.mangled(machine::dos_mangled_name("Readme.txt"));
  ASSERT_NE(loser, nullptr);
  EXPECT_EQ(*loser, "Readme.txt");
  // A name starting with a dot cannot be reached even through its mangled form.
  EXPECT_EQ(listing.mangled(machine::dos_mangled_name(".hidden file")), nullptr);
  // Only mangled names are found this way; other.txt has a plain short name, so the lookup gives
  // null although the file is listed.
  EXPECT_EQ(listing.mangled("OTHER.TXT"), nullptr);
}

}  // namespace
}  // namespace quiv_test
