/*
 * These tests run the door's startup, logging and user-record functions against real files in a
 * temporary drive C and check both the DoorState they fill and the bytes left on disk. A test
 * writes BBS files built by the sample_bbs helpers, calls one or more functions on the fixture's
 * shared state, then compares. Failures come back in two forms: a DosFailure, which ErrorNumber
 * turns into its number, and a StartupStop, which passes through ErrorNumber and has to be caught
 * separately. The fixture starts as node 1 with caller John Smith at level 100, and many expected
 * values rest on that.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "door/config.h"
#include "door/drop_files.h"
#include "door/exits.h"
#include "door/log.h"
#include "door/ra_data.h"
#include "door/text.h"
#include "door/user_file.h"
#include "tests/door/door_fixture.h"
#include "tools/sample_bbs/records.h"

namespace door_test {
namespace {

using door::DoorUser;

// Turns a fresh user record into a string, so that expected USERS.DAT contents can be built by
// joining records with +.
std::string Record(std::string_view name) {
  const DoorUser::Record record = door::NewUserRecord(name);
  return std::string(record.begin(), record.end());
}

// ReadExitInfo gets no DORINFO1.DEF caller here, so the local defaults replace the fixture's John
// Smith and level 100.
TEST_F(DoorFilesTest, MissingExitInfoGivesSysopAndCreatesNothing) {
  door::ReadExitInfo(*state);
  EXPECT_EQ(state->caller.caller_name, "SYSOP");
  EXPECT_EQ(state->caller.security_level, "65535");
  EXPECT_FALSE(fs::exists(host("c/RA/NODE1/EXITINFO.BBS")));
}

// The file's lower-case name also shows that the read leaves it alone under the name it has on
// disk.
TEST_F(DoorFilesTest, EmptyExitInfoReadsAsMissingAndIsLeftToTheBbs) {
  write("c/RA/NODE1/exitinfo.bbs", "");
  door::ReadExitInfo(*state);
  EXPECT_EQ(state->caller.location, "SYSOP");
  EXPECT_TRUE(fs::exists(host("c/RA/NODE1/exitinfo.bbs")));
}

TEST_F(DoorFilesTest, ExitInfoFromTheNodeDirectory) {
  sample_bbs::ExitInfoFields fields;
  fields.name = "Ann Other";
  fields.security = 250;
  write("c/RA/NODE1/EXITINFO.BBS", sample_bbs::ExitInfo(fields));
  door::ReadExitInfo(*state);
  EXPECT_EQ(state->caller.caller_name, "Ann Other");
  EXPECT_EQ(state->caller.security_level, "250");
  // The test sets only the name and level, so 42 is a value the sample record builder supplies.
  EXPECT_EQ(state->caller.times_called, "42");
  EXPECT_TRUE(fs::exists(host("c/RA/NODE1/EXITINFO.BBS")));
}

// The local defaults are the sysop's: a remote call whose BBS writes no
// EXITINFO.BBS is the caller of DORINFO1.DEF's lines 7 to 12, and a level
// that file does not give is the lowest, with a warning.
TEST_F(DoorFilesTest, ARemoteCallWithoutExitInfoIsDorinfosCaller) {
  struct Case {
    const char* label;
    const char* com_line;
    const char* node;
    std::vector<std::string> caller_lines;  // lines 5 on
    const char* name;
    const char* location;
    const char* level;
    const char* minutes;
    bool warned;
  };
  const std::vector<std::string> anna = {"38400 BAUD,N,8,1", "0", "Anna", "Local", "Springfield", "1", "10", "47", "-1"};
  const Case cases[] = {
      {"a remote call", "COM1", "1", anna, "Anna Local", "Springfield", "10", "47", false},
      {"no last name", "COM1", "1", {"", "0", "anna", "", "", "1", "30", "546"}, "anna", "", "30", "546", false},
      {"a level that is none", "COM1", "1", {"", "0", "Anna", "Local", "X", "1", "high", "x"}, "Anna Local", "X", "0",
       "0", true},
      {"a level beyond 16 bits", "COM1", "1", {"", "0", "Anna", "Local", "X", "1", "99999", "5"}, "Anna Local", "X",
       "0", "5", true},
      {"lines cut short after the COM port", "COM1", "1", {}, "", "", "0", "0", true},
      {"COM0 is a local call", "COM0", "1", anna, "SYSOP", "SYSOP", "65535", "0", false},
      {"node 0 is a local call", "COM1", "0", anna, "SYSOP", "SYSOP", "65535", "0", false},
  };
  // The cases share one state and one file, so what a former case left has to be cleared or
  // overwritten before the next call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both the warning text and the startup events would otherwise carry over, and a case without
    // a warning would see the one before it.
    console->causes.clear();
    state->startup_events.clear();
    state->caller.node_number = c.node;
    // The first four lines are the same for each case except the COM port, which together with the
    // node number decides whether the call is local.
    std::vector<std::string> lines = {"Star Base", "sysop", "", c.com_line};
    lines.insert(lines.end(), c.caller_lines.begin(), c.caller_lines.end());
    write("c/RA/NODE1/DORINFO1.DEF", sample_bbs::TextLines(lines));
    // The order matters: ReadExitInfo falls back on the caller that ReadDorinfo returns, and takes
    // it only for a remote call.
    const door::DorinfoCaller dorinfo = door::ReadDorinfo(*state);
    door::ReadExitInfo(*state, &dorinfo);
    EXPECT_EQ(state->caller.caller_name, c.name);
    EXPECT_EQ(state->caller.location, c.location);
    EXPECT_EQ(state->caller.security_level, c.level);
    EXPECT_EQ(state->caller.time_limit, c.minutes);
    // find gives 0 only when the warning stands at the very start of the text; without a warning
    // it gives npos, so the comparison is false and matches warned.
    EXPECT_EQ(console->causes.find("quivdoor: warning: DORINFO1.DEF line 11 gives no security level") == 0,
              c.warned)
        << console->causes;
    EXPECT_EQ(state->startup_events.size(), c.warned ? 1u : 0u);
  }
}

TEST_F(DoorFilesTest, DorinfoLinesAndTheirShortage) {
  write("c/RA/NODE1/DORINFO1.DEF", sample_bbs::TextLines({"My BBS, Inc.", "Sam", "Sysop", "COM2"}));
  door::ReadDorinfo(*state);
  // The comma and the blank after it become one dash each, hence the double dash.
  EXPECT_EQ(state->caller.bbs_name, "My-BBS--Inc-");
  EXPECT_EQ(state->caller.com_port, 2);

  // A local call reads line 1 only, so three lines are enough.
  write("c/RA/NODE1/DORINFO1.DEF", sample_bbs::TextLines({"Local BBS", "Sam", "Sysop"}));
  // With node 0 the call is local. The COM2 read above must not survive, so the port is expected
  // to be 0 again.
  state->caller.node_number = "0";
  door::ReadDorinfo(*state);
  EXPECT_EQ(state->caller.com_port, 0);

  state->caller.node_number = "1";
  EXPECT_EQ(ErrorNumber([&] { door::ReadDorinfo(*state); }), 62);
  write("c/RA/NODE1/DORINFO1.DEF", "");
  state->caller.node_number = "0";
  EXPECT_EQ(ErrorNumber([&] { door::ReadDorinfo(*state); }), 62);
}

TEST_F(DoorFilesTest, MissingDropFileStopsWithABeep) {
  // A StartupStop is no DosFailure, so ErrorNumber would not catch it; the test catches it here to
  // look at its message and beep flag.
  try {
    door::FindDropFile(*state);
    FAIL() << "no stop";
  } catch (const door::StartupStop& stop) {
    EXPECT_EQ(stop.message, "ERROR - DORINFO1.DEF or DOOR32.SYS - WASN'T FOUND!");
    EXPECT_TRUE(stop.beep);
  }
}

// Walks through four lookups on one growing file: the first three each append a record, the last
// finds the first one again without adding anything.
TEST_F(DoorFilesTest, UserRecordCreatedOnceAndFoundAgain) {
  door::FindOrCreateUserRecord(*state);
  EXPECT_EQ(state->user.record_number, 1u);
  EXPECT_EQ(read("c/QUIV/USERS.DAT"), Record("John Smith"));

  state->caller.caller_name = "JOHN SMITH";  // another caller: case counts
  door::FindOrCreateUserRecord(*state);
  EXPECT_EQ(state->user.record_number, 2u);
  // This name starts with the stored "John Smith", so a match on the prefix alone would wrongly
  // return record 1.
  state->caller.caller_name = "John Smithson";
  door::FindOrCreateUserRecord(*state);
  EXPECT_EQ(state->user.record_number, 3u);

  state->caller.caller_name = "John Smith";
  // Clearing the user makes sure that the number 1 below comes from the file and is not left from
  // the first lookup.
  state->user = {};
  door::FindOrCreateUserRecord(*state);
  EXPECT_EQ(state->user.record_number, 1u);
  EXPECT_EQ(read("c/QUIV/USERS.DAT"),
            Record("John Smith") + Record("JOHN SMITH") + Record("John Smithson"));
}

// Another node holding the lock has its record written before this node
// looks: the two never take the same record number.
TEST_F(DoorFilesTest, FindOrCreateWaitsForAnotherNodesLock) {
  const std::string users = host("c/QUIV/USERS.DAT").string();
  const std::string other = Record("Other Node");
  // The pipe tells the parent when the child has the lock. Without it the parent could look first
  // and the test would prove nothing.
  int locked[2];
  ASSERT_EQ(pipe(locked), 0);
  // A second process is needed because fcntl locks belong to a process: one taken here would not
  // hold up this process's own lookup.
  const pid_t child = fork();
  if (child == 0) {
    // The child leaves through _exit on each path, so it runs neither the rest of the test nor the
    // fixture's destructor, which would act on the directory the parent still uses.
    const int fd = open(users.c_str(), O_RDWR | O_CREAT, 0644);
    // The zeroed l_start and l_len, with SEEK_SET, lock from the first byte to the end of the file
    // however far it grows, so the still empty file is covered too.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLKW, &whole) != 0) _exit(1);
    if (::write(locked[1], "L", 1) != 1) _exit(1);
    usleep(200 * 1000);  // a slow node: the lookup must wait, not race
    const bool written = pwrite(fd, other.data(), other.size(), 0) == static_cast<ssize_t>(other.size());
    _exit(written ? 0 : 1);  // the exit releases the lock
  }
  // The parent gives up its copy of the write end, so that a child that dies before writing makes
  // the read below return 0 and fail instead of blocking for good.
  close(locked[1]);
  char byte = 0;
  ASSERT_EQ(::read(locked[0], &byte, 1), 1);
  close(locked[0]);
  // Called before waitpid on purpose: once the child has ended its lock is gone and there would be
  // nothing to wait for.
  door::FindOrCreateUserRecord(*state);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A lookup that did not wait would see an empty file and take number 1, the slot the child is
  // about to fill.
  EXPECT_EQ(state->user.record_number, 2u);
  EXPECT_EQ(read("c/QUIV/USERS.DAT"), other + Record("John Smith"));
}

TEST_F(DoorFilesTest, FoundRecordIsTakenAsStored) {
  std::string stored = Record("John Smith");
  stored[41] = 0x34;  // last packet date
  stored[42] = 0x12;
  // 05h is binary 101: bit 0 stands for area 1 and bit 2 for area 3, while the clear bit 1 is why
  // area 2 reads as 0 below.
  stored[43] = 0x05;  // areas 1 and 3
  write("c/QUIV/USERS.DAT", Record("Someone Else") + stored);
  door::FindOrCreateUserRecord(*state);
  EXPECT_EQ(state->user.record_number, 2u);
  // The whole record is compared, so a lookup that reset the date or the selection of a known
  // caller would show.
  EXPECT_EQ(std::string(state->user.record.begin(), state->user.record.end()), stored);
  EXPECT_EQ(door::AreaSelected(state->user, 1), 1);
  EXPECT_EQ(door::AreaSelected(state->user, 2), 0);
}

// Two whole records and 21 stray bytes make 621 bytes. Only whole records count, so the new one is
// number 3 and goes to offset 600, over the tail.
TEST_F(DoorFilesTest, TornTailIsOverwrittenByTheNewRecord) {
  const std::string tail = "torn tail of a record";
  write("c/QUIV/USERS.DAT", Record("First") + Record("Second") + tail);
  door::FindOrCreateUserRecord(*state);
  EXPECT_EQ(state->user.record_number, 3u);
  EXPECT_EQ(read("c/QUIV/USERS.DAT"), Record("First") + Record("Second") + Record("John Smith"));
}

TEST_F(DoorFilesTest, NameInTheTornTailIsNotFound) {
  // The caller's record is only partly there: it is no record.
  write("c/QUIV/USERS.DAT", Record("First") + Record("John Smith").substr(0, 100));
  // The file has 300 + 100 bytes, so one whole record. The partial one holds the right name but is
  // replaced by a full record 2, which brings the size to 600.
  door::FindOrCreateUserRecord(*state);
  EXPECT_EQ(state->user.record_number, 2u);
  EXPECT_EQ(read("c/QUIV/USERS.DAT").size(), 600u);
}

TEST_F(DoorFilesTest, SaveWritesOnlyTheCallersRecord) {
  write("c/QUIV/USERS.DAT", Record("First") + Record("John Smith") + Record("Third"));
  // The lookup has to come first: it sets the record number that SaveUserRecord uses to find the
  // place in the file.
  door::FindOrCreateUserRecord(*state);
  state->user.record[43] = 0x00;
  door::SaveUserRecord(*state);
  std::string expected = Record("First") + Record("John Smith") + Record("Third");
  // Records are 300 bytes long, so byte 43 of the second one lies at 343. The neighbours on both
  // sides must stay as they were.
  expected[300 + 43] = 0x00;
  EXPECT_EQ(read("c/QUIV/USERS.DAT"), expected);
}

// USERS.DAT is created when it is missing, but its directory is not: that is error 76, path not
// found.
TEST_F(DoorFilesTest, MissingQuivDirIsPathNotFound) {
  state->config.quiv_dir = "C:\\NOWHERE\\";
  EXPECT_EQ(ErrorNumber([&] { door::FindOrCreateUserRecord(*state); }), 76);
}

TEST_F(DoorFilesTest, LogFileNameAndLines) {
  write("c/RA/CONFIG.RA", sample_bbs::ConfigRa("c:\\ra\\ra*n.log"));
  // The name is upper-cased and its *N replaced by node number 1, so ra*n.log becomes RA1.LOG.
  door::ReadLogFileName(*state);
  EXPECT_EQ(state->log_file_name, "C:\\RA\\RA1.LOG");
  // The text starts with a blank because it is put straight behind the caller's name.
  door::WriteLogLine(*state, " Entered the door");
  door::WriteLogLine(*state, " Changed his areas selection");
  // The time of day is not fixed, so it is matched by pattern. regex_match has to cover the whole
  // file, which shows that the second line was appended and that nothing else was written.
  const std::regex expected(
      "> [0-2][0-9]:[0-5][0-9]:[0-5][0-9]  QUIV-Door: John Smith Entered the door\r\n"
      "> [0-2][0-9]:[0-5][0-9]:[0-5][0-9]  QUIV-Door: John Smith Changed his areas selection\r\n");
  EXPECT_TRUE(std::regex_match(read("c/RA/RA1.LOG"), expected)) << read("c/RA/RA1.LOG");
}

TEST_F(DoorFilesTest, NoConfigRaMeansNoLog) {
  door::ReadLogFileName(*state);
  EXPECT_EQ(state->log_file_name, "");
  // An empty file name switches the log off: the call has to return quietly, as an exception would
  // fail the test.
  door::WriteLogLine(*state, " Entered the door");  // nothing, nowhere

  // An empty CONFIG.RA counts as a missing one, and the read must not delete it.
  write("c/RA/CONFIG.RA", "");
  door::ReadLogFileName(*state);
  EXPECT_EQ(state->log_file_name, "");
  EXPECT_TRUE(fs::exists(host("c/RA/CONFIG.RA")));

  // A missing file is accepted, a missing directory is not: the same call now fails with 76.
  state->config.ra_dir = "C:\\NOWHERE\\";
  EXPECT_EQ(ErrorNumber([&] { door::ReadLogFileName(*state); }), 76);
}

// The name is set directly, without ReadLogFileName, so the failure can only come from the write.
TEST_F(DoorFilesTest, LogInAMissingDirectoryFailsWith76) {
  state->log_file_name = "C:\\NOWHERE\\RA1.LOG";
  EXPECT_EQ(ErrorNumber([&] { door::WriteLogLine(*state, " Entered the door"); }), 76);
}

TEST_F(DoorFilesTest, AreaTableFromFilesRa) {
  // This helper takes the download level before the list level, the reverse of FilesRaRecord in
  // ra_data_test.cpp. The caller's level is 100, so list level 101 is dropped and 100 is kept.
  write("c/RA/FILES.RA", sample_bbs::FilesRaRecord("One", "C:\\FILES\\ONE", 0, 10) +
                             sample_bbs::FilesRaUndefined() +
                             sample_bbs::FilesRaRecord("Too high", "C:\\FILES\\HIGH", 0, 101) +
                             sample_bbs::FilesRaRecord("Equal", "C:\\FILES\\EQUAL\\", 20, 100) +
                             sample_bbs::FilesRaRecord("Last", "C:\\FILES\\LAST", 0, 0));
  door::LoadAreaTable(*state);
  ASSERT_EQ(state->areas.size(), 3u);
  EXPECT_EQ(state->areas[0].number, 1);
  // An area's number is its place in the file, counted from 1. The undefined record 2 and the
  // hidden record 3 take no slot in the table but still use up their numbers.
  EXPECT_EQ(state->areas[1].number, 4);
  EXPECT_EQ(state->areas[1].download_level, 20);
  EXPECT_EQ(state->areas[2].number, 5);  // the last record is read too
  // The path is stored padded with blanks to its column, so they are trimmed before comparing; the
  // closing backslash was added by the load.
  EXPECT_EQ(door::TrimTrailingBlanks(state->areas[2].path), "C:\\FILES\\LAST\\");
}

TEST_F(DoorFilesTest, AreaTableHolds2056AreasAndFailsWithNineOnTheNext) {
  std::string files_ra;
  for (int j = 1; j <= door::kMaxAreas; ++j) {
    files_ra += sample_bbs::FilesRaRecord("Area " + std::to_string(j), "C:\\FILES", 0, 0);
  }
  // An undefined record after a full table is no area and must not set off the error.
  files_ra += sample_bbs::FilesRaUndefined();
  write("c/RA/FILES.RA", files_ra);
  door::LoadAreaTable(*state);
  EXPECT_EQ(state->areas.size(), static_cast<std::size_t>(door::kMaxAreas));

  // One more, even one above the caller's level, is beyond the table.
  write("c/RA/FILES.RA", files_ra + sample_bbs::FilesRaRecord("Hidden", "C:\\FILES", 0, 65535));
  // The room in the table is checked before the level, so an area this caller would never see
  // still gives error 9.
  EXPECT_EQ(ErrorNumber([&] { door::LoadAreaTable(*state); }), 9);
}

// The record count is rounded, so a last record cut short after at least
// half of it is still read; the area number's 16 bits bound the file.
TEST_F(DoorFilesTest, AreaTableFromDamagedFilesRa) {
  // A record has 168 bytes, so 84 is the turning point: 168 + 84 is 1.5 records and counts as 2,
  // while 168 + 83 counts as 1.
  const std::string area = sample_bbs::FilesRaRecord("Area", "C:\\FILES", 0, 0);
  struct Case {
    const char* label;
    std::string bytes;
    std::size_t areas;  // or the error number below
    // The default lets the rows that load without an error leave this field out.
    int error = 0;
  };
  // The garbage record's levels are FFFFh, read as unsigned 65535, so only a caller with that
  // level gets to see it.
  state->caller.security_level = "65535";  // the garbage's list level too
  std::string beyond_area_numbers = area;
  // One real area followed by zeroed records, which have no name and so are undefined. 32767
  // records still load and give one area; record 32768 would need a number beyond a signed 16-bit
  // integer, and the load fails with 6.
  beyond_area_numbers.resize(168 * 32768, '\0');
  const Case cases[] = {
      {"last record cut after its name and path", area + area.substr(0, 84), 2},
      {"last record cut before half of it", area + area.substr(0, 83), 1},
      {"garbage lengths", std::string(4, '\0') + std::string(164, '\xFF'), 1},
      {"32767 records", beyond_area_numbers.substr(0, 168 * 32767), 1},
      {"32768 records", beyond_area_numbers, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write("c/RA/FILES.RA", c.bytes);
    EXPECT_EQ(ErrorNumber([&] { door::LoadAreaTable(*state); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(state->areas.size(), c.areas);
    }
  }
  // The garbage record's name and path are cut to their columns.
  write("c/RA/FILES.RA", std::string(4, '\0') + std::string(164, '\xFF'));
  // The loop's last case ended in an error, so the garbage record is loaded once more before the
  // table is looked at.
  door::LoadAreaTable(*state);
  // The length bytes claim 255 characters, but each column holds 40. A path that fills its column
  // has no room left for a closing backslash.
  EXPECT_EQ(state->areas[0].name, std::string(40, '\xFF'));
  EXPECT_EQ(state->areas[0].path, std::string(40, '\xFF'));
}

// QUIV.CFG as a file: its line endings, a Ctrl-Z, stray NUL bytes, and where
// it is looked for.
TEST_F(DoorFilesTest, ConfigFileFromTheCurrentDirectory) {
  using namespace std::string_literals;
  const std::string rest = "TAG_DIR=T\r\nMETHOD=FBBS\r\nCOMP_UTIL=7z a $1 $2\r\n";
  // Kept apart from the error numbers because a wrong line ends in a StartupStop, while a file
  // that is not found ends in a DosFailure with 53.
  constexpr int kStop = -1;  // "Error in QUIV.CFG!"
  struct Case {
    const char* label;
    const char* file_name;
    std::string bytes;
    int error;           // a door error number, kStop, or 0 when read
    std::string dl_com;  // when read
  };
  // The s suffix keeps the NUL bytes inside a literal; as a plain C string it would end at the
  // first one. An empty file counts as not found, so the search goes on and ends in 53, while a
  // single empty line is a file with an error in it.
  const Case cases[] = {
      {"LF endings, no end at the last line", "QUIV.CFG",
       "QUIV_DIR=Q\nTAG_DIR=T\nMETHOD=FDB\nCOMP_UTIL=zip\nDL_COM=sz $2", 0, "sz $2"},
      {"lower-case name on disk", "quiv.cfg", "QUIV_DIR=Q\r\n" + rest + "DL_COM=sz\r\n", 0, "sz"},
      {"Ctrl-Z ends the text", "QUIV.CFG",
       "QUIV_DIR=Q\r\n" + rest + "DL_COM=sz\r\n\x1A" + "METHOD=bad\r\n", 0, "sz"},
      {"NUL bytes stay in their line", "QUIV.CFG",
       "; a\0comment\r\nQUIV_DIR=Q\r\n"s + rest + "DL_COM=s\0z\r\n"s, 0, "s\0z"s},
      {"one empty line", "QUIV.CFG", "\r\n", kStop, ""},
      {"empty here, none next to the program", "QUIV.CFG", "", 53, ""},
  };
  const fs::path cwd = host("c/QUIV");
  // ReadConfig looks in the process's current directory first. The old one is restored when the
  // test ends, before the fixture removes the temporary directory.
  const ScopedCurrentDirectory in_cwd(cwd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // On a host that tells upper from lower case, a QUIV.CFG left by one case would sit beside the
    // next case's quiv.cfg and could be read in its place.
    for (const auto& entry : fs::directory_iterator(cwd)) fs::remove(entry.path());
    write(std::string("c/QUIV/") + c.file_name, c.bytes);
    // Emptied so that a value from the case before cannot pass for one read now.
    state->config = {};
    int error = 0;
    try {
      // A DosFailure becomes its number here; a StartupStop goes through to the catch below and
      // becomes kStop.
      error = ErrorNumber([&] { door::ReadConfig(*state); });
    } catch (const door::StartupStop& stop) {
      EXPECT_EQ(stop.message, "Error in QUIV.CFG!");
      EXPECT_TRUE(stop.pause);
      error = kStop;
    }
    EXPECT_EQ(error, c.error);
    if (c.error == 0) {
      EXPECT_EQ(state->config.dl_com, c.dl_com);
      // QUIV_DIR=Q is stored with a closing backslash, ready for a file name to be put behind it.
      EXPECT_EQ(state->config.quiv_dir, "Q\\");
    }
  }
}

TEST_F(DoorFilesTest, MissingOrEmptyFilesRaStops) {
  // The missing case has to run first: once the empty file is written it stays for the rest of the
  // test.
  for (bool empty_file : {false, true}) {
    SCOPED_TRACE(empty_file ? "empty" : "missing");
    if (empty_file) write("c/RA/FILES.RA", "");
    try {
      door::LoadAreaTable(*state);
      FAIL() << "no stop";
    } catch (const door::StartupStop& stop) {
      EXPECT_EQ(stop.message, "ERROR - FILES.RA is missing!");
    }
    // The BBS's file is the BBS's: an empty one is left as it is.
    EXPECT_EQ(fs::exists(host("c/RA/FILES.RA")), empty_file);
  }
}

}  // namespace
}  // namespace door_test
