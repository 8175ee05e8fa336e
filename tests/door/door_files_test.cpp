#include <gtest/gtest.h>

#include <regex>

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

std::string Record(std::string_view name) {
  const DoorUser::Record record = door::NewUserRecord(name);
  return std::string(record.begin(), record.end());
}

TEST_F(DoorFilesTest, MissingExitInfoGivesSysopAndCreatesNothing) {
  door::ReadExitInfo(*state);
  EXPECT_EQ(state->caller.caller_name, "SYSOP");
  EXPECT_EQ(state->caller.security_level, "65535");
  EXPECT_FALSE(fs::exists(host("c/RA/NODE1/EXITINFO.BBS")));
}

TEST_F(DoorFilesTest, EmptyExitInfoIsRemoved) {
  write("c/RA/NODE1/exitinfo.bbs", "");
  door::ReadExitInfo(*state);
  EXPECT_EQ(state->caller.location, "SYSOP");
  EXPECT_FALSE(fs::exists(host("c/RA/NODE1/exitinfo.bbs")));
}

TEST_F(DoorFilesTest, ExitInfoFromTheNodeDirectory) {
  sample_bbs::ExitInfoFields fields;
  fields.name = "Ann Other";
  fields.security = 250;
  write("c/RA/NODE1/EXITINFO.BBS", sample_bbs::ExitInfo(fields));
  door::ReadExitInfo(*state);
  EXPECT_EQ(state->caller.caller_name, "Ann Other");
  EXPECT_EQ(state->caller.security_level, "250");
  EXPECT_EQ(state->caller.times_called, "42");
  EXPECT_TRUE(fs::exists(host("c/RA/NODE1/EXITINFO.BBS")));
}

TEST_F(DoorFilesTest, DorinfoLinesAndTheirShortage) {
  write("c/RA/NODE1/DORINFO1.DEF", sample_bbs::TextLines({"My BBS, Inc.", "Sam", "Sysop", "COM2"}));
  door::ReadDorinfo(*state);
  EXPECT_EQ(state->caller.bbs_name, "My-BBS--Inc-");
  EXPECT_EQ(state->caller.com_port, 2);

  // A local call reads line 1 only, so three lines are enough.
  write("c/RA/NODE1/DORINFO1.DEF", sample_bbs::TextLines({"Local BBS", "Sam", "Sysop"}));
  state->caller.node_number = "0";
  door::ReadDorinfo(*state);
  EXPECT_EQ(state->caller.com_port, 0);

  state->caller.node_number = "1";
  EXPECT_EQ(ErrorNumber([&] { door::ReadDorinfo(*state); }), 62);
  write("c/RA/NODE1/DORINFO1.DEF", "");
  state->caller.node_number = "0";
  EXPECT_EQ(ErrorNumber([&] { door::ReadDorinfo(*state); }), 62);
}

TEST_F(DoorFilesTest, MissingDorinfoStopsWithABeep) {
  try {
    door::ReadDorinfo(*state);
    FAIL() << "no stop";
  } catch (const door::StartupStop& stop) {
    EXPECT_EQ(stop.message, "ERROR - DORINFO1.DEF - WASN'T FOUND!");
    EXPECT_TRUE(stop.beep);
  }
}

TEST_F(DoorFilesTest, UserRecordCreatedOnceAndFoundAgain) {
  door::FindOrCreateUserRecord(*state);
  EXPECT_EQ(state->user.record_number, 1u);
  EXPECT_EQ(read("c/QUIV/USERS.DAT"), Record("John Smith"));

  state->caller.caller_name = "JOHN SMITH";  // another caller: case counts
  door::FindOrCreateUserRecord(*state);
  EXPECT_EQ(state->user.record_number, 2u);
  state->caller.caller_name = "John Smithson";
  door::FindOrCreateUserRecord(*state);
  EXPECT_EQ(state->user.record_number, 3u);

  state->caller.caller_name = "John Smith";
  state->user = {};
  door::FindOrCreateUserRecord(*state);
  EXPECT_EQ(state->user.record_number, 1u);
  EXPECT_EQ(read("c/QUIV/USERS.DAT"),
            Record("John Smith") + Record("JOHN SMITH") + Record("John Smithson"));
}

TEST_F(DoorFilesTest, FoundRecordIsTakenAsStored) {
  std::string stored = Record("John Smith");
  stored[41] = 0x34;  // last packet date
  stored[42] = 0x12;
  stored[43] = 0x05;  // areas 1 and 3
  write("c/QUIV/USERS.DAT", Record("Someone Else") + stored);
  door::FindOrCreateUserRecord(*state);
  EXPECT_EQ(state->user.record_number, 2u);
  EXPECT_EQ(std::string(state->user.record.begin(), state->user.record.end()), stored);
  EXPECT_EQ(door::AreaSelected(state->user, 1), 1);
  EXPECT_EQ(door::AreaSelected(state->user, 2), 0);
}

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
  door::FindOrCreateUserRecord(*state);
  EXPECT_EQ(state->user.record_number, 2u);
  EXPECT_EQ(read("c/QUIV/USERS.DAT").size(), 600u);
}

TEST_F(DoorFilesTest, SaveWritesOnlyTheCallersRecord) {
  write("c/QUIV/USERS.DAT", Record("First") + Record("John Smith") + Record("Third"));
  door::FindOrCreateUserRecord(*state);
  state->user.record[43] = 0x00;
  door::SaveUserRecord(*state);
  std::string expected = Record("First") + Record("John Smith") + Record("Third");
  expected[300 + 43] = 0x00;
  EXPECT_EQ(read("c/QUIV/USERS.DAT"), expected);
}

TEST_F(DoorFilesTest, MissingQuivDirIsPathNotFound) {
  state->config.quiv_dir = "C:\\NOWHERE\\";
  EXPECT_EQ(ErrorNumber([&] { door::FindOrCreateUserRecord(*state); }), 76);
}

TEST_F(DoorFilesTest, LogFileNameAndLines) {
  write("c/RA/CONFIG.RA", sample_bbs::ConfigRa("c:\\ra\\ra*n.log"));
  door::ReadLogFileName(*state);
  EXPECT_EQ(state->log_file_name, "C:\\RA\\RA1.LOG");
  door::WriteLogLine(*state, " Entered the door");
  door::WriteLogLine(*state, " Changed his areas selection");
  const std::regex expected(
      "> [0-2][0-9]:[0-5][0-9]:[0-5][0-9]  QUIV-Door: John Smith Entered the door\r\n"
      "> [0-2][0-9]:[0-5][0-9]:[0-5][0-9]  QUIV-Door: John Smith Changed his areas selection\r\n");
  EXPECT_TRUE(std::regex_match(read("c/RA/RA1.LOG"), expected)) << read("c/RA/RA1.LOG");
}

TEST_F(DoorFilesTest, NoConfigRaMeansNoLog) {
  door::ReadLogFileName(*state);
  EXPECT_EQ(state->log_file_name, "");
  door::WriteLogLine(*state, " Entered the door");  // nothing, nowhere

  write("c/RA/CONFIG.RA", "");
  door::ReadLogFileName(*state);
  EXPECT_EQ(state->log_file_name, "");
  EXPECT_FALSE(fs::exists(host("c/RA/CONFIG.RA")));

  state->config.ra_dir = "C:\\NOWHERE\\";
  EXPECT_EQ(ErrorNumber([&] { door::ReadLogFileName(*state); }), 76);
}

TEST_F(DoorFilesTest, LogInAMissingDirectoryFailsWith76) {
  state->log_file_name = "C:\\NOWHERE\\RA1.LOG";
  EXPECT_EQ(ErrorNumber([&] { door::WriteLogLine(*state, " Entered the door"); }), 76);
}

TEST_F(DoorFilesTest, AreaTableFromFilesRa) {
  write("c/RA/FILES.RA", sample_bbs::FilesRaRecord("One", "C:\\FILES\\ONE", 0, 10) +
                             sample_bbs::FilesRaUndefined() +
                             sample_bbs::FilesRaRecord("Too high", "C:\\FILES\\HIGH", 0, 101) +
                             sample_bbs::FilesRaRecord("Equal", "C:\\FILES\\EQUAL\\", 20, 100) +
                             sample_bbs::FilesRaRecord("Last", "C:\\FILES\\LAST", 0, 0));
  door::LoadAreaTable(*state);
  ASSERT_EQ(state->areas.size(), 3u);
  EXPECT_EQ(state->areas[0].number, 1);
  EXPECT_EQ(state->areas[1].number, 4);
  EXPECT_EQ(state->areas[1].download_level, 20);
  EXPECT_EQ(state->areas[2].number, 5);  // the last record is read too
  EXPECT_EQ(door::TrimTrailingBlanks(state->areas[2].path), "C:\\FILES\\LAST\\");
}

TEST_F(DoorFilesTest, AreaTableHolds2056AreasAndFailsWithNineOnTheNext) {
  std::string files_ra;
  for (int j = 1; j <= door::kMaxAreas; ++j) {
    files_ra += sample_bbs::FilesRaRecord("Area " + std::to_string(j), "C:\\FILES", 0, 0);
  }
  files_ra += sample_bbs::FilesRaUndefined();
  write("c/RA/FILES.RA", files_ra);
  door::LoadAreaTable(*state);
  EXPECT_EQ(state->areas.size(), static_cast<std::size_t>(door::kMaxAreas));

  // One more, even one above the caller's level, is beyond the table.
  write("c/RA/FILES.RA", files_ra + sample_bbs::FilesRaRecord("Hidden", "C:\\FILES", 0, 65535));
  EXPECT_EQ(ErrorNumber([&] { door::LoadAreaTable(*state); }), 9);
}

TEST_F(DoorFilesTest, MissingOrEmptyFilesRaStops) {
  for (bool empty_file : {false, true}) {
    SCOPED_TRACE(empty_file ? "empty" : "missing");
    if (empty_file) write("c/RA/FILES.RA", "");
    try {
      door::LoadAreaTable(*state);
      FAIL() << "no stop";
    } catch (const door::StartupStop& stop) {
      EXPECT_EQ(stop.message, "ERROR - FILES.RA is missing!");
    }
    EXPECT_FALSE(fs::exists(host("c/RA/FILES.RA")));
  }
}

}  // namespace
}  // namespace door_test
