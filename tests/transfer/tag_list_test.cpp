/*
 * Runs WriteTagList and LookupFile on a DoorWorld, whose drive C is a temporary directory, and
 * compares the resulting files, log, screen and line output byte for byte. A test sets the method,
 * puts files in place, writes the tag file into the call's work directory, queues a key for the
 * pause and then makes the call. FBBS rewrites BBSTAGFL.1 in 101-byte blocks without looking at
 * the areas, while FDB checks the records against areas and disk and appends 50-byte records to
 * TAGLIST.RA. A successful run deletes the tag file, and one that ends in DosFailure leaves it.
 */
#include "transfer/tag_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "machine/dos/error.h"
#include "tests/support/file_times.h"
#include "tests/support/temp_dir.h"
#include "tests/transfer/tag_test_data.h"
#include "tests/transfer/transfer_fixture.h"

namespace {

using quiv_test::read_file_bytes;
using quiv_test::write_file_bytes;
using transfer_test::MakeTagRecord;
using transfer_test::TagFileBytes;
namespace fs = std::filesystem;

// WriteTagList gets this bare name without a directory, so the tests must put the file in
// call_dir().
constexpr const char* kTagFile = "QUIVStar.NEW";

// One TAGLIST.RA record as RemoteAccess reads it.
std::string TaglistRecord(const transfer::TagRecord& tag, std::uint8_t attribute,
                          std::uint32_t size, std::uint16_t time, std::uint16_t date) {
  // Starting from zeros matters: bytes 13 to 28, 32 and 42 to 49 are not set below and are
  // compared as NUL.
  std::string r(50, '\0');
  // Length byte and 12 name bytes are taken over as tagged, so a name keeps the case the caller's
  // record has.
  for (int i = 0; i < 13; ++i) r[i] = static_cast<char>(tag[i]);
  r[29] = static_cast<char>(attribute);
  r[30] = static_cast<char>(tag[13]);
  r[31] = static_cast<char>(tag[14]);
  r[33] = ' ';
  // Low byte first: 70000 is 0x00011170 and becomes 70 11 01 00.
  for (int i = 0; i < 4; ++i) r[34 + i] = static_cast<char>(size >> (8 * i));
  r[38] = static_cast<char>(time & 0xFF), r[39] = static_cast<char>(time >> 8);
  r[40] = static_cast<char>(date & 0xFF), r[41] = static_cast<char>(date >> 8);
  return r;
}

// GoogleTest builds a new fixture object for each test, so no test sees another's drive, log or
// queued keys.
class WriteTagListTest : public ::testing::Test, public transfer_test::DoorWorld {
 protected:
  // Queues one key per tag file, because the success message is followed by a timed pause. A test
  // that calls WriteTagList again must come through here again, for the file and for the key.
  void WriteTagFile(const std::vector<transfer::TagRecord>& records) {
    write_file_bytes(call_dir() / kTagFile, TagFileBytes(records));
    cut_pause();
  }
  // An area file of `size` bytes dated 5 March 1997, 10:20:30.
  void PutAreaFile(const std::string& relative, std::size_t size) {
    write_file_bytes(host(relative), std::string(size, 'x'));
    // The date is set after the write, which would otherwise stamp the file with the current time.
    quiv_test::set_local_mtime(host(relative), 1997, 3, 5, 10, 20, 30);
  }
  // DOS date: (1997 - 1980) << 9 is 0x2200, month 3 << 5 is 0x60, plus day 5.
  static constexpr std::uint16_t kDate = 0x2265;  // 03-05-1997
  // DOS time counts seconds in steps of two, so 30 seconds are stored as 15.
  static constexpr std::uint16_t kTime = (10 << 11) | (20 << 5) | 15;
  std::string taglist() const { return read_file_bytes(host("c/NODE1/TAGLIST.RA")); }
};

TEST_F(WriteTagListTest, FbbsOneRecordGivesHeaderAndOneName) {
  state->config.method = "FBBS";
  state->caller.caller_name = "SYSOP";
  WriteTagFile({MakeTagRecord("GAME.ZIP", 3)});
  transfer::WriteTagList(*state, kTagFile);

  const std::string list = read_file_bytes(host("c/TAGS/BBSTAGFL.1"));
  // One 101-byte header and one 101-byte name block.
  ASSERT_EQ(list.size(), 202u);
  // The literal is split because a hex escape swallows all hex digits that follow: "\x08FD" would
  // be read as a single escape.
  EXPECT_EQ(list.substr(0, 10), std::string("\x08"
                                            "FDTAG201\x01",
                                            10));
  EXPECT_EQ(list.substr(10, 6), "\x05SYSOP");
  EXPECT_EQ(list.substr(16, 35), std::string(35, '\0'));
  // The second block starts at 101: a length byte and 8 characters, then 92 zeros up to 202.
  EXPECT_EQ(list.substr(101, 9), "\x08GAME.ZIP");
  EXPECT_EQ(list.substr(110), std::string(92, '\0'));
  EXPECT_FALSE(fs::exists(call_dir() / kTagFile));
  EXPECT_NE(log_text().find("  QUIV-Door: SYSOP U/Led a TAG-File QUIVStar.NEW: 15bytes\r\n"),
            std::string::npos)
      << log_text();
  EXPECT_FALSE(fs::exists(host("c/NODE1/TAGLIST.RA")));
}

TEST_F(WriteTagListTest, FbbsReplacesTheEarlierListAndListsDosNamesOnly) {
  state->config.method = "FBBS";
  // The old list is longer than the new one (1000 bytes against 303), so a tail left behind would
  // show in the size.
  write_file_bytes(host("c/TAGS/BBSTAGFL.1"), std::string(1000, 'O'));
  // Nine records, of which the last two hold DOS names. With length byte 14, the name ABCDEFGHIJKL
  // would run on into the area bytes 0x4D and 0x4E, which read as "MN".
  WriteTagFile({MakeTagRecord("*.*", 1), MakeTagRecord("..\\USERS.BBS", 1), MakeTagRecord("", 0),
                MakeTagRecord("ABCDEFGHIJKL", 0x4E4D, 14), MakeTagRecord("..", 1),
                MakeTagRecord("\x1b[2J\x07", 1), MakeTagRecord("A\x01.ZIP", 1),
                MakeTagRecord("NEW.TXT", 65535), MakeTagRecord("LONGNA~1.ZIP", 2)});
  transfer::WriteTagList(*state, kTagFile);

  const std::string list = read_file_bytes(host("c/TAGS/BBSTAGFL.1"));
  ASSERT_EQ(list.size(), 3u * 101);
  EXPECT_EQ(list.substr(10, 11),
            "\x0A"
            "Ann Tagger");
  EXPECT_EQ(list.substr(101, 101), "\x07NEW.TXT" + std::string(93, '\0'));  // no area is looked at
  EXPECT_EQ(list.substr(202, 101), "\x0CLONGNA~1.ZIP" + std::string(88, '\0'));
  // The log gives the size of the whole tag file, 9 * 15 = 135, not that of the two accepted
  // records.
  EXPECT_NE(log_text().find("QUIVStar.NEW: 135bytes"), std::string::npos);
}

// BBSTAGFL is deleted and made afresh: a link in its place goes, and what it
// pointed at stays as it was.
TEST(WriteTagList, APlantedLinkNeverSendsTheListElsewhere) {
  transfer_test::DoorWorld w;
  w.state->config.method = "FBBS";
  write_file_bytes(w.host("c/RA/CONFIG.RA"), "the BBS's");
  fs::create_symlink(w.host("c/RA/CONFIG.RA"), w.host("c/TAGS/BBSTAGFL.1"));
  write_file_bytes(w.call_dir() / kTagFile, TagFileBytes({MakeTagRecord("GAME.ZIP", 1)}));
  w.cut_pause();
  transfer::WriteTagList(*w.state, kTagFile);
  EXPECT_EQ(read_file_bytes(w.host("c/RA/CONFIG.RA")), "the BBS's");
  // is_symlink looks at the entry itself, so this shows that a plain file has taken the link's
  // place.
  EXPECT_FALSE(fs::is_symlink(w.host("c/TAGS/BBSTAGFL.1")));
  EXPECT_EQ(fs::file_size(w.host("c/TAGS/BBSTAGFL.1")), 2u * 101);
}

TEST(WriteTagList, AListThatCannotBeWrittenEndsThroughTheErrorExitAndKeepsTheTagFile) {
  struct Case {
    const char* label;
    const char* method;
    // Runs on a fresh world before the tag file is written, so the damage to one case's drive
    // cannot reach the next.
    std::function<void(transfer_test::DoorWorld&)> arrange;
    // In these cases a missing directory or a link gives 76, and a directory or FIFO in the file's
    // place gives 75.
    int error_number;
  };
  const Case cases[] = {
      {"TAG_DIR missing", "FBBS",
       [](transfer_test::DoorWorld& w) { w.state->config.tag_dir = "C:\\NOWHERE\\"; }, 76},
      {"BBSTAGFL a directory", "FBBS",
       [](transfer_test::DoorWorld& w) { fs::create_directory(w.host("c/TAGS/BBSTAGFL.1")); }, 75},
      {"node directory missing", "FDB",
       [](transfer_test::DoorWorld& w) { w.state->caller.node_directory = "C:\\NODE9\\"; }, 76},
      {"TAGLIST.RA a directory", "FDB",
       [](transfer_test::DoorWorld& w) { fs::create_directory(w.host("c/NODE1/TAGLIST.RA")); }, 75},
      {"TAGLIST.RA a FIFO", "FDB",
       [](transfer_test::DoorWorld& w) { mkfifo(w.host("c/NODE1/TAGLIST.RA").c_str(), 0600); },
       75},
      {"TAGLIST.RA a link planted to another file", "FDB",
       [](transfer_test::DoorWorld& w) {
         // Unlike BBSTAGFL, TAGLIST.RA is appended to and not made afresh, so a link there ends
         // the run instead of being replaced.
         write_file_bytes(w.host("c/RA/CONFIG.RA"), "the BBS's");
         fs::create_symlink(w.host("c/RA/CONFIG.RA"), w.host("c/NODE1/TAGLIST.RA"));
       },
       76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    transfer_test::DoorWorld w;
    w.state->config.method = c.method;
    c.arrange(w);
    write_file_bytes(w.call_dir() / kTagFile, TagFileBytes({MakeTagRecord("GAME.ZIP", 1)}));
    w.cut_pause();
    try {
      transfer::WriteTagList(*w.state, kTagFile);
      // Reached when the call returns normally. An exception of another type passes the catch
      // below and fails the test too.
      ADD_FAILURE() << "no error exit";
    } catch (const machine::DosFailure& failure) {
      EXPECT_EQ(failure.number(), c.error_number);
    }
    EXPECT_TRUE(fs::exists(w.call_dir() / kTagFile));
    // An empty log shows that the success line is not written before the list has been.
    EXPECT_EQ(w.log_text(), "");
  }
}

TEST_F(WriteTagListTest, FdbListsWhatTheCallerMayDownloadAndWhatExists) {
  PutAreaFile("c/FILES/LOW/LOW.ZIP", 300);
  // A size above 65535 makes the third size byte count.
  PutAreaFile("c/FILES/EQUAL/EQUAL.ZIP", 70000);
  // The file does exist, so its area's level alone keeps HIGH.ZIP off the list.
  PutAreaFile("c/FILES/HIGH/HIGH.ZIP", 5);
  const auto low = MakeTagRecord("LOW.ZIP", 1);
  const auto equal = MakeTagRecord("equal.zip", 2);  // found as DOS finds it
  WriteTagFile({low, MakeTagRecord("HIGH.ZIP", 3),   // level 100 above 50
                MakeTagRecord("GONE.ZIP", 1),        // deleted since the packet
                MakeTagRecord("*.*", 1),             // wildcard
                MakeTagRecord("..\\LOW\\LOW.ZIP", 2), MakeTagRecord("LOW.ZIP", 0),  // no area 0
                MakeTagRecord("LOW.ZIP", 65535),                                    // nor 65535
                MakeTagRecord("", 1),             // the directory itself
                MakeTagRecord("LOW.ZIP", 1, 14),  // name runs into the area bytes
                equal, low,                       // tagged twice, listed once
                MakeTagRecord("low.zip", 1)});    // the same file in another case
  transfer::WriteTagList(*state, kTagFile);

  // Two of the twelve records remain, in the order they were first tagged. The second keeps the
  // spelling equal.zip although the file on disk is EQUAL.ZIP.
  EXPECT_EQ(taglist(), TaglistRecord(low, 0x20, 300, kTime, kDate) +
                           TaglistRecord(equal, 0x20, 70000, kTime, kDate));
  EXPECT_FALSE(fs::exists(call_dir() / kTagFile));
  EXPECT_NE(log_text().find("Ann Tagger U/Led a TAG-File QUIVStar.NEW: 180bytes\r\n"),
            std::string::npos)
      << log_text();
}

TEST_F(WriteTagListTest, FdbAppendsFromTheLastWholeRecord) {
  PutAreaFile("c/FILES/LOW/LOW.ZIP", 300);
  const auto low = MakeTagRecord("LOW.ZIP", 1);
  struct Case {
    const char* label;
    std::size_t before;  // bytes in TAGLIST.RA before, -1: none
    std::size_t kept;
  };
  const Case cases[] = {{"missing", std::string::npos, 0},
                        {"three records", 150, 150},
                        {"a partial record is overwritten", 170, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // All cases share one world, so the list from the previous round has to go. Removing a file
    // that isn't there is no error.
    fs::remove(host("c/NODE1/TAGLIST.RA"));
    std::string old;
    // npos is the largest size_t, so without the first condition the "missing" case would loop
    // practically for ever.
    for (std::size_t i = 0; c.before != std::string::npos && i < c.before; ++i) {
      old.push_back(static_cast<char>('a' + i % 26));
    }
    if (c.before != std::string::npos) write_file_bytes(host("c/NODE1/TAGLIST.RA"), old);
    WriteTagFile({low});
    transfer::WriteTagList(*state, kTagFile);
    // With 170 bytes before, three whole records (150) stay, the 20 odd bytes are overwritten and
    // the file ends at 200.
    EXPECT_EQ(taglist(), old.substr(0, c.kept) + TaglistRecord(low, 0x20, 300, kTime, kDate));
  }
}

TEST_F(WriteTagListTest, FdbListsAHiddenFileWithItsAttribute) {
  PutAreaFile("c/FILES/LOW/HIDDEN.ZIP", 10);
  // Where a file server keeps the DOS attributes: hidden.
  if (setxattr(host("c/FILES/LOW/HIDDEN.ZIP").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0) {
    // Without the attribute the file would be listed with 0x20, so the test is skipped where it
    // can't be stored.
    GTEST_SKIP() << "no user extended attributes here";
  }
  const auto hidden = MakeTagRecord("HIDDEN.ZIP", 1);
  WriteTagFile({hidden});
  transfer::WriteTagList(*state, kTagFile);
  EXPECT_EQ(taglist(), TaglistRecord(hidden, 0x22, 10, kTime, kDate));  // hidden + archive
}

// An empty result is no failure: the tag file is still deleted and the log line still written.
TEST_F(WriteTagListTest, FdbWithNothingAcceptedStillReportsSuccess) {
  WriteTagFile({MakeTagRecord("GONE.ZIP", 1)});
  transfer::WriteTagList(*state, kTagFile);
  EXPECT_EQ(taglist(), "");
  EXPECT_FALSE(fs::exists(call_dir() / kTagFile));
  EXPECT_NE(log_text().find("QUIVStar.NEW: 15bytes"), std::string::npos);
}

TEST_F(WriteTagListTest, LogLineCountsTheRecords) {
  WriteTagFile(std::vector<transfer::TagRecord>(10, MakeTagRecord("GONE.ZIP", 1)));
  transfer::WriteTagList(*state, kTagFile);
  const std::string log = log_text();
  EXPECT_EQ(log.substr(0, 2), "> ");
  // Offsets 2 to 9 are left out of the comparison. From 10 on the text must match to the end, so a
  // second log line would fail here.
  EXPECT_EQ(log.substr(10), "  QUIV-Door: Ann Tagger U/Led a TAG-File QUIVStar.NEW: 150bytes\r\n");
}

TEST_F(WriteTagListTest, NoLogLineWithoutALogFile) {
  state->log_file_name.clear();
  WriteTagFile({MakeTagRecord("GONE.ZIP", 1)});
  transfer::WriteTagList(*state, kTagFile);
  EXPECT_FALSE(fs::exists(host("c/RA/RA1.LOG")));
}

TEST_F(WriteTagListTest, ShowsTheSuccessOnTheLocalScreenAndSendsItToTheCaller) {
  line->output.clear();
  WriteTagFile({MakeTagRecord("GONE.ZIP", 1)});
  transfer::WriteTagList(*state, kTagFile);
  machine->flush();

  EXPECT_EQ(screen_text(7, 1, 38), "QUIVStar.NEW Was received successfuly!");
  EXPECT_EQ(machine->screen().attribute(7, 1), 0x0E);   // yellow on black
  // The name takes columns 1 to 12, so the colour changes at 13, on the blank before "Was".
  EXPECT_EQ(machine->screen().attribute(7, 13), 0x0F);  // white on black
  EXPECT_EQ(machine->screen().character(24, 1), 'A');   // the main status bar
  // An exact match, so it also shows that the status bar in row 24 stays local and is not sent to
  // the caller.
  EXPECT_EQ(line->output,
            "\x1b[7;1H\x1b[1;33;40mQUIVStar.NEW\x1b[7;13H\x1b[1;37;40m Was received successfuly!");
}

TEST(LookupStatus, MapsTheFindFirstResult) {
  using machine::DosErrorCode;
  EXPECT_EQ(transfer::LookupStatus(DosErrorCode::kNone), 0);
  EXPECT_EQ(transfer::LookupStatus(DosErrorCode::kFileNotFound), 1);
  EXPECT_EQ(transfer::LookupStatus(DosErrorCode::kPathNotFound), 2);
  EXPECT_EQ(transfer::LookupStatus(DosErrorCode::kNoMoreFiles), 3);
  // An error without a status of its own shares 3 with kNoMoreFiles.
  EXPECT_EQ(transfer::LookupStatus(DosErrorCode::kAccessDenied), 3);
}

class LookupFileTest : public ::testing::Test, public transfer_test::DoorWorld {};

TEST_F(LookupFileTest, FindsFilesOnlyAndFillsTheBlock) {
  write_file_bytes(host("c/FILES/LOW/A.ZIP"), std::string(1234, 'a'));
  EXPECT_EQ(transfer::LookupFile(*state, "C:\\FILES\\LOW\\A.ZIP"), 0);
  // The block belongs to the state and not to the result, so it is read before the next lookup.
  EXPECT_EQ(state->find_data.size(), 1234u);
  EXPECT_EQ(state->find_data.name(), "A.ZIP");
  EXPECT_EQ(transfer::LookupFile(*state, "C:\\FILES\\NOWHERE\\A.ZIP"), 2);
  EXPECT_NE(transfer::LookupFile(*state, "C:\\FILES\\LOW\\B.ZIP"), 0);
  EXPECT_NE(transfer::LookupFile(*state, "C:\\FILES\\LOW"), 0);  // a directory
  // This is the path an empty file name would leave: the area directory itself.
  EXPECT_NE(transfer::LookupFile(*state, "C:\\FILES\\LOW\\"), 0);
}

}  // namespace
