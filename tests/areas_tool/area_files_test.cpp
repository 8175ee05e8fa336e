#include "areas_tool/area_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "machine/host/replace_file.h"
#include "tests/support/area_tree.h"
#include "tests/support/temp_dir.h"

namespace areas_tool {
namespace {

namespace fs = std::filesystem;
using quiv_test::read_file_bytes;
using quiv_test::write_file_bytes;

constexpr time_t kLastYear = 1700000000;  // well before every test's own writes

class AreaFilesTest : public ::testing::Test {
 protected:
  fs::path Dir() const { return temp.path() / "utils"; }
  fs::path List() const { return Dir() / "FILES.BBS"; }

  quiv_test::TempDir temp{"area-files"};
};

TEST_F(AreaFilesTest, FirstRunTakesEachDescriptionFromWhereItIs) {
  fs::create_directories(Dir() / "subdir");
  areas_test::MakeZip(Dir() / "tool.zip", "Great Tool v1.0\r\n\tby Someone\r\n\x1A");
  areas_test::MakeZip(Dir() / "NODIZ.ZIP", "");
  write_file_bytes(Dir() / "readme.txt", "text");
  write_file_bytes(Dir() / "plain.dat", "data");
  write_file_bytes(Dir() / "broken.zip", "PK\x03\x04 but nothing after it");
  write_file_bytes(Dir() / "a long name.zip", "x");
  write_file_bytes(Dir() / "toolong.text", "x");
  write_file_bytes(Dir() / ".hidden", "x");
  write_file_bytes(Dir() / "DESCRIPT.ION",
                   "nodiz.zip From DESCRIPT.ION\r\n"
                   "README.TXT Read me first\r\n"
                   "broken.zip A damaged archive\r\n"
                   "tool.zip Not used: the archive has its own\r\n");

  const AreaUpdate update = UpdateAreaFiles(Dir());
  EXPECT_EQ(update.result, AreaResult::kWritten);
  EXPECT_EQ(update.files, 7u);
  EXPECT_EQ(update.warnings, std::vector<std::string>{});
  // Long names by their short names, their descriptions saying the real ones.
  EXPECT_EQ(read_file_bytes(List()),
            "ALONG~3S.ZIP a long name.zip\r\n"
            "BROKEN.ZIP   A damaged archive\r\n"
            "NODIZ.ZIP    From DESCRIPT.ION\r\n"
            "PLAIN.DAT\r\n"
            "README.TXT   Read me first\r\n"
            "TOOL.ZIP     Great Tool v1.0\r\n"
            "            + by Someone\r\n"
            "TOOLO~LG.TEX toolong.text\r\n");
  // Nothing of the temporary file stays behind.
  for (const auto& entry : fs::directory_iterator(Dir())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".FILES")) << entry.path();
  }
}

TEST_F(AreaFilesTest, UnchangedAreaIsLeftAloneAndAChangedOneKeepsTheSysopsTexts) {
  fs::create_directories(Dir());
  areas_test::MakeZip(Dir() / "OLD.ZIP", "Old tool\r\n");
  areas_test::MakeZip(Dir() / "EDITED.ZIP", "Uploader's text\r\n");
  for (const char* name : {"OLD.ZIP", "EDITED.ZIP"}) areas_test::SetMtime(Dir() / name, kLastYear);
  ASSERT_EQ(UpdateAreaFiles(Dir()).result, AreaResult::kWritten);

  // A second run: nothing changed, nothing written.
  const timespec written = areas_test::Mtime(List());
  EXPECT_EQ(UpdateAreaFiles(Dir()).result, AreaResult::kUnchanged);
  EXPECT_EQ(areas_test::Mtime(List()).tv_nsec, written.tv_nsec);
  EXPECT_EQ(areas_test::Mtime(List()).tv_sec, written.tv_sec);

  // The sysop edits the list in place: newer than the directory, kept as it is.
  std::string edited = read_file_bytes(List());
  edited.replace(edited.find("Uploader's text"), 15, "Sysop's text");
  write_file_bytes(List(), edited);
  EXPECT_EQ(UpdateAreaFiles(Dir()).result, AreaResult::kUnchanged);
  EXPECT_EQ(read_file_bytes(List()), edited);

  // A file arrives: the area is redone, the sysop's lines stay as they are
  // and in their order, the new file comes last with its own text.
  areas_test::MakeZip(Dir() / "NEW.ZIP", "New tool\r\nsecond line\r\n");
  const AreaUpdate update = UpdateAreaFiles(Dir());
  EXPECT_EQ(update.result, AreaResult::kWritten);
  const std::string with_new = edited + "NEW.ZIP      New tool\r\n            +second line\r\n";
  EXPECT_EQ(read_file_bytes(List()), with_new);
  EXPECT_EQ(UpdateAreaFiles(Dir()).result, AreaResult::kUnchanged);

  // DESCRIPT.ION edited since, or a file replaced by a newer upload: the
  // area is looked at again, but a listed file keeps the sysop's lines.
  write_file_bytes(Dir() / "descript.ion", "old.zip From the file manager\r\n");
  areas_test::SetMtime(Dir(), areas_test::Mtime(List()).tv_sec);
  EXPECT_EQ(UpdateAreaFiles(Dir()).result, AreaResult::kWritten);
  EXPECT_EQ(read_file_bytes(List()), with_new);
  fs::remove(Dir() / "descript.ion");
  areas_test::SetMtime(List(), kLastYear + 10);
  areas_test::SetMtime(Dir(), kLastYear + 10);
  fs::remove(Dir() / "OLD.ZIP");
  areas_test::MakeZip(Dir() / "OLD.ZIP", "Old tool, version 2\r\n");
  areas_test::SetMtime(Dir(), kLastYear + 10);  // as an overwrite leaves it
  EXPECT_EQ(UpdateAreaFiles(Dir()).result, AreaResult::kWritten);
  EXPECT_EQ(read_file_bytes(List()), with_new);
}

// A list the sysop wrote by hand, the way lists of the time were: every line
// stays, byte for byte and in order; new files come at the end; --prune
// takes out the entries of files that are gone, and nothing else.
TEST_F(AreaFilesTest, TheSysopsOwnListIsKeptLineForLine) {
  fs::create_directories(Dir());
  const std::string sysop_list =
      "   ==== Communications ====\r\n"
      "\r\n"
      "TELIX.ZIP Telix 3.22, the terminal\r\n"
      "  For 386+, VGA\r\n"
      "GONE.ZIP     Taken off line\r\n"
      "             + but wanted back\r\n"
      "-------------------------------------\r\n"
      "qmodem.zip   QModem 4.6\r\n"
      "             | with scripts\r\n";
  write_file_bytes(List(), sysop_list);
  areas_test::MakeZip(Dir() / "TELIX.ZIP", "The archive's own text\r\n");
  areas_test::MakeZip(Dir() / "QMODEM.ZIP", "");
  // New files: a UTF-8 FILE_ID.DIZ, CP437 bytes, and DESCRIPT.ION with one
  // name twice and control bytes.
  areas_test::MakeZip(Dir() / "UTF8.ZIP", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x95\x91 \xE2\x82\xAC 5\r\n");
  areas_test::MakeZip(Dir() / "CP437.ZIP", "\xC9\xCD\xBB Gr\x81\xE1" "e\r\n");
  write_file_bytes(Dir() / "ZMODEM.DOC", "x");
  write_file_bytes(Dir() / "DESCRIPT.ION",
                   "zmodem.doc The ZMODEM protocol\x1B[5m\r\n"
                   "ZMODEM.DOC by Chuck Forsberg\x1A\r\n");
  for (const char* name : {"TELIX.ZIP", "QMODEM.ZIP"}) areas_test::SetMtime(Dir() / name, kLastYear);

  const AreaUpdate update = UpdateAreaFiles(Dir());
  EXPECT_EQ(update.result, AreaResult::kWritten);
  EXPECT_EQ(update.files, 5u);
  const std::string added =
      "CP437.ZIP    \xC9\xCD\xBB Gr\x81\xE1" "e\r\n"
      "UTF8.ZIP     Gr\x81\xE1" "e \xBA ? 5\r\n"
      "ZMODEM.DOC   The ZMODEM protocol[5m by Chuck Forsberg\r\n";
  EXPECT_EQ(read_file_bytes(List()), sysop_list + added);

  AreaOptions prune;
  prune.prune = true;
  write_file_bytes(Dir() / "NEWER.TXT", "x");  // something changed
  ASSERT_EQ(UpdateAreaFiles(Dir(), prune).result, AreaResult::kWritten);
  std::string pruned = sysop_list + added + "NEWER.TXT\r\n";
  const std::string gone = "GONE.ZIP     Taken off line\r\n             + but wanted back\r\n";
  pruned.erase(pruned.find(gone), gone.size());
  EXPECT_EQ(read_file_bytes(List()), pruned);
}

// Real lines: a list that names itself (ogamespec/SuperHackerDocs, a
// collection of DOS documents: "files.bbs    Description File") and the
// DESCRIPT.ION beside it; a header and an entry of a file not on the disc
// from Walnut Creek's CP/M CD-ROM (jblang/walnut-cpm). The list and
// DESCRIPT.ION are files of the area, so --prune keeps their entries.
TEST_F(AreaFilesTest, PruneKeepsTheEntriesOfTheListsOwnFiles) {
  fs::create_directories(Dir());
  const std::string gone = "ZMO-1805.Z80 \r\n";
  const std::string sysop_list = " CP/M CDROM, Sep. 1994.  Walnut Creek CDROM.\r\n" + gone +
                                 "ZMO-1805.ZZ0 ZMP Overlay -- SB180-FX\r\n"
                                 "DNS          Domain Name Service\r\n"
                                 "descript.ion Descriptions for the file manager\r\n"
                                 "files.bbs    Description File\r\n";
  write_file_bytes(List(), sysop_list);
  write_file_bytes(Dir() / "ZMO-1805.ZZ0", "x");
  write_file_bytes(Dir() / "DNS", "x");
  write_file_bytes(Dir() / "DESCRIPT.ION", "DNS Domain Name Service\r\n");
  AreaOptions prune;
  prune.prune = true;
  const AreaUpdate update = UpdateAreaFiles(Dir(), prune);
  ASSERT_EQ(update.result, AreaResult::kWritten);
  EXPECT_EQ(update.files, 4u);
  std::string kept = sysop_list;
  kept.erase(kept.find(gone), gone.size());
  EXPECT_EQ(read_file_bytes(List()), kept);
}

// A list left by PCBoard: read into RemoteAccess's lines when asked, the
// first time the area is written; without the option nothing changes.
TEST_F(AreaFilesTest, APcboardListImportedOnRequest) {
  fs::create_directories(Dir());
  write_file_bytes(Dir() / "TELIX.ZIP", "x");
  areas_test::SetMtime(Dir() / "TELIX.ZIP", kLastYear);
  const std::string pcboard =
      "TELIX.ZIP     312345  03-15-94  Telix 3.22\r\n"
      "                               | the terminal\r\n";
  write_file_bytes(List(), pcboard);
  areas_test::SetMtime(Dir(), kLastYear);
  EXPECT_EQ(UpdateAreaFiles(Dir()).result, AreaResult::kUnchanged);
  EXPECT_EQ(read_file_bytes(List()), pcboard);
  AreaOptions import;
  import.import_pcboard = true;
  EXPECT_EQ(UpdateAreaFiles(Dir(), import).result, AreaResult::kWritten);
  EXPECT_EQ(read_file_bytes(List()), "TELIX.ZIP    Telix 3.22\r\n            +the terminal\r\n");
  EXPECT_EQ(UpdateAreaFiles(Dir(), import).result, AreaResult::kUnchanged);
}

TEST_F(AreaFilesTest, NamesOnlyDosCanTellApartAndListsInAnotherCase) {
  fs::create_directories(Dir());
  write_file_bytes(Dir() / "A.ZIP", "1");
  write_file_bytes(Dir() / "a.zip", "2");
  write_file_bytes(Dir() / "files.bbs", "A.ZIP        Described\r\n");
  areas_test::SetMtime(Dir() / "files.bbs", kLastYear);
  const AreaUpdate update = UpdateAreaFiles(Dir());
  EXPECT_EQ(update.warnings, std::vector<std::string>{});
  // The list keeps the name it had and its spelling; the name a lookup of
  // A.ZIP does not take comes by its short name.
  EXPECT_EQ(read_file_bytes(Dir() / "files.bbs"), "A.ZIP        Described\r\nA~NP.ZIP     a.zip\r\n");
  EXPECT_FALSE(fs::exists(Dir() / "FILES.BBS") && !fs::equivalent(Dir() / "FILES.BBS", Dir() / "files.bbs"));
}

TEST_F(AreaFilesTest, MissingDirectory) {
  const AreaUpdate update = UpdateAreaFiles(Dir());
  EXPECT_EQ(update.result, AreaResult::kNoDirectory);
  EXPECT_FALSE(fs::exists(Dir()));
}

TEST_F(AreaFilesTest, ReplaceFileKeepsPermissionsAndFailsWithoutTrace) {
  fs::create_directories(Dir());
  write_file_bytes(List(), "old");
  fs::permissions(List(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  machine::replace_file(List(), "new");
  EXPECT_EQ(read_file_bytes(List()), "new");
  EXPECT_EQ(fs::status(List()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_THROW(machine::replace_file(temp.path() / "no such dir" / "FILES.RA", "x"),
               std::system_error);
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace areas_tool
