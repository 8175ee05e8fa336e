// The sample BBS that every end-to-end test starts from: its records byte for
// byte at the offsets RemoteAccess uses, and a written set-up whose DOS paths
// all resolve under its drive settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/records.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using sample_bbs::Bytes;

// Low byte first: 0x1234 becomes 34h 12h. The braces list two characters, so a zero byte is kept
// and the result is two bytes long for every value.
std::string u16(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// A count byte and then the characters: "Games" becomes 05h and five letters. The count is a
// single byte, so it holds only for texts of up to 255 characters. Padding is left out here,
// because ExpectRecord asks for zeros after the text anyway.
std::string text(std::string_view characters) {
  return std::string(1, static_cast<char>(characters.size())) + std::string(characters);
}

// The offset counts from zero at the start of the record, and the bytes are already in their
// stored form, as u16 and text make them.
struct Field {
  std::size_t offset;
  std::string bytes;
};

// Every listed field at its offset, and zero bytes everywhere else.
void ExpectRecord(const Bytes& record, std::size_t size, const std::vector<Field>& fields) {
  // This leaves the helper at a wrong size, which keeps record[i] inside the record in the loop
  // below.
  ASSERT_EQ(record.size(), size);
  Bytes expected(size, '\0');
  // Each field replaces exactly as many bytes as it brings, so the offsets after it stay put. That
  // needs every field to end inside the record; an offset past its end throws.
  for (const auto& field : fields) expected.replace(field.offset, field.bytes.size(), field.bytes);
  for (std::size_t i = 0; i < size; ++i) {
    // The first wrong byte ends the comparison, so a shifted field gives one message and not
    // hundreds. Going through unsigned char makes FFh print as 255 instead of -1.
    ASSERT_EQ(static_cast<int>(static_cast<unsigned char>(record[i])),
              static_cast<int>(static_cast<unsigned char>(expected[i])))
        << "byte at offset " << i;
  }
}

TEST(SampleRecords, FilesRaRecordFields) {
  // The two levels differ in every byte, so levels written in each other's place or high byte
  // first would both fail.
  ExpectRecord(sample_bbs::FilesRaRecord("Games", "C:\\FILES\\GAMES", 0x1234, 0xABCD), 168,
               {{4, text("Games")}, {46, text("C:\\FILES\\GAMES")}, {128, u16(0x1234)}, {138, u16(0xABCD)}});
  // With no fields listed, all 168 bytes have to be zero.
  ExpectRecord(sample_bbs::FilesRaUndefined(), 168, {});
  // The fields' room ends where the next field starts.
  EXPECT_NO_THROW(sample_bbs::FilesRaRecord(std::string(41, 'N'), std::string(81, 'P'), 0, 0));
  // The name's count byte is at 4, so 41 characters end at 45, right before the path's count byte
  // at 46. A 42nd would overwrite it.
  EXPECT_THROW(sample_bbs::FilesRaRecord(std::string(42, 'N'), "C:\\", 0, 0), std::invalid_argument);
  // In the same way the path has 47 to 127, which is 81 characters, before the download level at
  // 128.
  EXPECT_THROW(sample_bbs::FilesRaRecord("Name", std::string(82, 'P'), 0, 0), std::invalid_argument);
}

TEST(SampleRecords, ConfigRaFields) {
  const Bytes config = sample_bbs::ConfigRa("C:\\RA\\RA*N.LOG", "C:\\RA\\FDB");
  // The expected size is the record's own, so this call checks only the contents; the next line
  // sets the lower bound for the size.
  ExpectRecord(config, config.size(), {{1410, text("C:\\RA\\RA*N.LOG")}, {3089, text("C:\\RA\\FDB")}});
  EXPECT_GE(config.size(), 3089u + 1 + 102);  // the database directory's whole block
}

TEST(SampleRecords, ExitInfoFields) {
  sample_bbs::ExitInfoFields fields;
  fields.baud = 0x9600;  // top bit set: read unsigned
  fields.name = "Jane Q. Caller";
  fields.location = "Moonbase Alpha";
  fields.data_phone = "555-1234";
  fields.voice_phone = "555-9876";
  fields.last_call_time = "23:59";
  fields.last_call_date = "12-31-99";
  fields.security = 0x1F4;
  fields.times_called = 0x00012345;
  fields.time_limit = 0x5A;
  // The count of calls takes four bytes, low word first: 0x00012345 is stored as 45h 23h 01h 00h.
  // The time limit of 0x5A would fit one byte but still takes two.
  ExpectRecord(sample_bbs::ExitInfo(fields), 1600,
               {{0, u16(0x9600)},
                {241, text("Jane Q. Caller")},
                {277, text("Moonbase Alpha")},
                {628, text("555-1234")},
                {644, text("555-9876")},
                {660, text("23:59")},
                {666, text("12-31-99")},
                {691, u16(0x1F4)},
                {697, u16(0x2345) + u16(0x0001)},
                {1293, u16(0x5A)}});
  // The count byte at 241 and 35 characters end at 276, and the location starts at 277.
  fields.name = std::string(36, 'x');  // the name's room is 35
  EXPECT_THROW(sample_bbs::ExitInfo(fields), std::invalid_argument);
}

TEST(SampleRecords, DorInfoAndQuivCfgText) {
  sample_bbs::DorInfoFields fields;
  fields.bbs_name = "My BBS, Inc.";
  fields.com_port = 2;
  const std::string dorinfo = sample_bbs::DorInfo(sample_bbs::DorInfoLines(fields));
  // The cut ends after "COM2" and its CR LF, six characters in all. Without COM2 in the text, npos
  // + 6 wraps round to 5 and the short piece fails the comparison.
  EXPECT_EQ(dorinfo.substr(0, dorinfo.find("COM2") + 6), "My BBS, Inc.\r\nSam\r\nSysop\r\nCOM2\r\n");

  sample_bbs::QuivConfig config;
  config.comp_util = "zip $1 $2";
  config.dl_com = "send $1 $2";
  // Keys in the second argument lose their whole line, not only their value. The directories and
  // the method are not set above, so this also pins the defaults of QuivConfig.
  EXPECT_EQ(sample_bbs::QuivCfg(config, {"UL_COM", "TAG_DIR"}),
            "; QUIV-Door settings\r\nRA_DIR=C:\\RA\r\nQUIV_DIR=C:\\QUIV\r\nMETHOD=FBBS\r\n"
            "COMP_UTIL=zip $1 $2\r\nDL_COM=send $1 $2\r\n");
}

// GoogleTest makes a new fixture object for each test, so every test gets a directory and a set-up
// of its own and may change them.
class WrittenSampleBbs : public ::testing::Test {
 protected:
  void SetUp() override {
    sample_bbs::SampleOptions options;
    options.today = sample_bbs::CivilDate{2024, 3, 10};  // 14 days back crosses the leap day
    bbs = sample_bbs::WriteSampleBbs(root.path(), options);
  }

  // The map is built from the setting that is handed to the door, so a path resolved through it
  // also checks that setting. at() throws if the set-up did not provide it.
  std::map<char, fs::path> drives() const { return {{'C', fs::path(bbs.environment.at("QUIV_DRIVE_C"))}}; }

  quiv_test::TempDir root{"sample-bbs"};
  sample_bbs::SampleBbs bbs;
};

TEST_F(WrittenSampleBbs, FilesRaHoldsEveryAreaAndEveryPathResolves) {
  const std::string files_ra = quiv_test::read_file_bytes(bbs.host("C:\\RA\\FILES.RA"));
  // One record for each area, undefined ones included. A wrong size stops the test before the
  // records are cut out below.
  ASSERT_EQ(files_ra.size(), bbs.areas.size() * 168);
  for (const auto& area : bbs.areas) {
    SCOPED_TRACE("FILES.RA record " + std::to_string(area.record_number) + " " + area.name);
    // Record numbers count from one: record 3 covers the bytes 336 to 503.
    const std::string record = files_ra.substr((area.record_number - 1) * 168, 168);
    if (!area.defined) {
      // An undefined area keeps its place in the file as zeros, so the numbers of the areas after
      // it do not move. It has no directory to look at, hence the continue.
      EXPECT_EQ(record, std::string(168, '\0'));
      continue;
    }
    // The expected record comes from the same builder as the file; its layout is checked against
    // fixed offsets in FilesRaRecordFields.
    EXPECT_EQ(record, sample_bbs::FilesRaRecord(area.name, area.dos_path, area.download_level, area.list_level));
    const fs::path resolved = sample_bbs::ResolveDosPath(drives(), area.dos_path);
    EXPECT_TRUE(fs::is_directory(resolved)) << area.dos_path;
    // equivalent asks whether both paths lead to the same directory, so a different spelling, such
    // as a trailing separator, does not matter.
    EXPECT_TRUE(fs::equivalent(resolved, area.host_dir)) << resolved;
    // An empty files_bbs path means that the area has no list, and then none may lie in its
    // directory either.
    if (area.files_bbs.empty()) {
      EXPECT_FALSE(fs::exists(area.host_dir / "FILES.BBS"));
    } else {
      EXPECT_EQ(quiv_test::read_file_bytes(area.files_bbs), sample_bbs::TextLines(area.files_bbs_lines));
    }
    for (const auto& file : area.files) {
      SCOPED_TRACE(file.list_name + " / " + file.disk_name);
      // An empty disk name marks an entry that is listed but has no file, so the listed name must
      // not exist.
      if (file.disk_name.empty()) {
        EXPECT_FALSE(fs::exists(area.host_dir / file.list_name));
        continue;
      }
      // file_size throws for a file that is missing, so the test has to stop here first.
      ASSERT_TRUE(fs::is_regular_file(file.host_path));
      EXPECT_EQ(fs::file_size(file.host_path), file.size);
      // The file's local date is `days_ago` days before the pinned today.
      struct stat info {};
      // stat gives the time as a time_t, which localtime_r takes directly; last_write_time would
      // give it on the file clock.
      ASSERT_EQ(stat(file.host_path.c_str(), &info), 0);
      std::tm written{};
      localtime_r(&info.st_mtime, &written);
      std::tm expected{};
      const std::time_t expected_time = sample_bbs::LocalNoon(bbs.today, file.days_ago);
      localtime_r(&expected_time, &expected);
      // Only year, month and day are compared, so the time of day a file was given plays no part.
      EXPECT_EQ(std::tie(written.tm_year, written.tm_mon, written.tm_mday),
                std::tie(expected.tm_year, expected.tm_mon, expected.tm_mday));
    }
  }
  const std::time_t fourteen = sample_bbs::LocalNoon(bbs.today, 14);
  std::tm day{};
  localtime_r(&fourteen, &day);
  // The loop above takes its expected dates from LocalNoon, so LocalNoon itself is checked against
  // fixed numbers here. Ten days before 10 March 2024 is 29 February, four more give the 25th;
  // tm_year counts from 1900 and tm_mon from 0, hence 124 and 1.
  EXPECT_EQ(std::tie(day.tm_year, day.tm_mon, day.tm_mday), std::make_tuple(124, 1, 25));
}

// The cases the fixture promises the scans and the area table: if one goes
// missing, the tests that rely on it would pass without testing anything.
TEST_F(WrittenSampleBbs, HoldsTheEdgeCasesItPromises) {
  const auto& areas = bbs.areas;
  // any_of is false for an empty range, so a fixture without areas fails these checks instead of
  // passing them.
  auto any_area = [&](auto predicate) { return std::any_of(areas.begin(), areas.end(), predicate); };
  // A line or a file counts wherever it is found; the cases need not share an area.
  auto any_line = [&](auto predicate) {
    return any_area([&](const sample_bbs::SampleArea& area) {
      return std::any_of(area.files_bbs_lines.begin(), area.files_bbs_lines.end(), predicate);
    });
  };
  auto any_file = [&](auto predicate) {
    return any_area([&](const sample_bbs::SampleArea& area) {
      return std::any_of(area.files.begin(), area.files.end(), predicate);
    });
  };
  const std::uint16_t level = bbs.options.security_level;

  // The first and last area have a neighbour on one side only and are left out. Writing i + 1 <
  // size() instead of i < size() - 1 avoids the unsigned wrap when there are no areas.
  for (std::size_t i = 1; i + 1 < areas.size(); ++i) {
    if (!areas[i].defined) {
      EXPECT_TRUE(areas[i - 1].defined && areas[i + 1].defined);
    }
  }
  EXPECT_TRUE(any_area([](const auto& a) { return !a.defined; }));
  // List levels above and exactly at the caller's level, so that a > written for a >= shows up,
  // and then an area whose list level is met but whose download level is not.
  EXPECT_TRUE(any_area([&](const auto& a) { return a.defined && a.list_level > level; }));
  EXPECT_TRUE(any_area([&](const auto& a) { return a.defined && a.list_level == level; }));
  EXPECT_TRUE(any_area([&](const auto& a) { return a.defined && a.list_level <= level && a.download_level > level; }));
  // back() needs a path that is not empty, so defined is tested first.
  EXPECT_TRUE(any_area([](const auto& a) { return a.defined && a.dos_path.back() != '\\'; }));
  EXPECT_TRUE(any_area([](const auto& a) { return a.defined && a.dos_path.back() == '\\'; }));
  EXPECT_TRUE(any_area([](const auto& a) { return a.defined && a.files_bbs.empty(); }));
  EXPECT_TRUE(any_area([](const auto& a) {
    const std::string dir = a.host_dir.filename().string();
    return a.defined && std::any_of(dir.begin(), dir.end(), ::islower);
  }));
  EXPECT_TRUE(any_file([](const auto& f) {
    return !f.disk_name.empty() && std::any_of(f.disk_name.begin(), f.disk_name.end(), ::islower);
  }));
  EXPECT_TRUE(any_file([](const auto& f) { return !f.list_name.empty() && f.disk_name.empty(); }));
  // Twelve characters are a full 8.3 name: eight, the dot and three.
  EXPECT_TRUE(any_file([](const auto& f) { return f.list_name.size() == 12 && !f.disk_name.empty(); }));
  // One file on each side of 14 days; a file of exactly 14 days satisfies neither check.
  EXPECT_TRUE(any_file([](const auto& f) { return !f.disk_name.empty() && f.days_ago < 14; }));
  EXPECT_TRUE(any_file([](const auto& f) { return !f.disk_name.empty() && f.days_ago > 14; }));
  // 98 characters with a blank at index 12: twelve for the name, the blank, and 85 of description.
  EXPECT_TRUE(any_line([](const std::string& l) { return l.size() == 13 + 85 && l[12] == ' '; }));
  EXPECT_TRUE(any_line([](const std::string& l) { return l.find('\t') != std::string::npos; }));
  EXPECT_TRUE(any_line([](const std::string& l) { return !l.empty() && l[0] == '+'; }));
  // rfind with position 0 can match only at the start of the line, so this is a prefix test.
  EXPECT_TRUE(any_line([](const std::string& l) { return l.rfind(" +", 0) == 0; }));
  EXPECT_TRUE(any_line([](const std::string& l) {
    return !l.empty() && l[0] == ' ' && l.find('+') == std::string::npos;
  }));

  std::vector<int> visible;
  for (const auto* area : bbs.visible_areas()) visible.push_back(area->record_number);
  // The exact numbers in order: areas 3 and 5 are left out, and nothing follows 12.
  EXPECT_EQ(visible, (std::vector<int>{1, 2, 4, 6, 7, 8, 9, 10, 11, 12}));
}

TEST_F(WrittenSampleBbs, DropFilesConfigurationAndLog) {
  const std::string config = quiv_test::read_file_bytes(bbs.host("C:\\RA\\CONFIG.RA"));
  EXPECT_EQ(sample_bbs::GetText(config, 1410), "C:\\RA\\RA*N.LOG");
  // The node number takes the place of "*N" in the log's name, so RA*N.LOG becomes RA1.LOG for
  // node 1.
  EXPECT_EQ(bbs.log_file(), root.path() / "c/RA/RA1.LOG");

  const fs::path node = sample_bbs::ResolveDosPath(drives(), bbs.door_args.at(0));
  EXPECT_EQ(bbs.door_args, (std::vector<std::string>{"C:\\RA\\NODE1", "1"}));
  const std::string dorinfo = quiv_test::read_file_bytes(node / "DORINFO1.DEF");
  // Thirteen characters of name and CR LF make 15, so nothing may stand before or after the name
  // on the first line.
  EXPECT_EQ(dorinfo.substr(0, 15), "Star Base BBS\r\n");
  // The line ends on both sides make sure that COM1 is a whole line and not part of one.
  EXPECT_NE(dorinfo.find("\r\nCOM1\r\n"), std::string::npos);
  const std::string exitinfo = quiv_test::read_file_bytes(node / "EXITINFO.BBS");
  EXPECT_EQ(sample_bbs::GetText(exitinfo, 241), "John Caller");
  EXPECT_EQ(sample_bbs::GetU16(exitinfo, 691), 100);

  const std::string cfg = quiv_test::read_file_bytes(bbs.cwd / "QUIV.CFG");
  EXPECT_EQ(cfg, sample_bbs::QuivCfg(bbs.config));
  for (const auto& dir : {bbs.config.ra_dir, bbs.config.quiv_dir, bbs.config.tag_dir}) {
    EXPECT_TRUE(fs::is_directory(sample_bbs::ResolveDosPath(drives(), dir))) << dir;
  }
  // The door is started in cwd, so QUIV_DIR and the directory that holds QUIV.CFG have to be the
  // same place.
  EXPECT_TRUE(fs::equivalent(sample_bbs::ResolveDosPath(drives(), bbs.config.quiv_dir), bbs.cwd));
  EXPECT_NE(cfg.find("\r\nMETHOD=FBBS\r\n"), std::string::npos);
  EXPECT_NE(cfg.find("\r\nCOMP_UTIL=7z a -tzip "), std::string::npos);
}

// line.sh puts a transfer program on the caller's line, whatever the line is:
// a socket itself, standard I/O as it is (a terminal device is the door's to
// relay through it, as the transfer tests show).
TEST_F(WrittenSampleBbs, LineScriptReachesEveryKindOfLine) {
  const std::string script = (bbs.cwd / "line.sh").string();
  // The command writes to the line without a newline, waits for a line back and reports it on
  // standard error. That keeps the report apart from what travels over the line.
  const std::vector<std::string> args = {script, "1", "sh", "-c", "printf 'on the line'; read x; echo \"got $x\" >&2"};

  // The program is /bin/sh with the script as its first argument, so the script needs no execute
  // permission here.
  const quiv_test::RunResult stdio = quiv_test::run_door(args, {}, bbs.cwd, quiv_test::kDefaultTimeoutMs,
                                                        "typed\n", "/bin/sh");
  EXPECT_EQ(stdio.stdout_text, "on the line");
  EXPECT_EQ(stdio.stderr_text, "got typed\n");

  for (const auto line : {quiv_test::CallerLine::kSocket}) {
    quiv_test::DoorOptions options;
    options.program = "/bin/sh";
    options.args = args;
    options.line = line;
    quiv_test::DoorProcess child(options);
    // Waiting for the text first shows that the command is running on the line before anything is
    // typed to it.
    ASSERT_TRUE(child.wait_caller_text("on the line")) << child.stderr_text();
    child.send_caller("typed\n");
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_EQ(child.stderr_text(), "got typed\n");
    // Nothing on standard output: the text seen by the caller went through the socket.
    EXPECT_EQ(child.stdout_text(), "");
  }
}

TEST(SampleBbsCommand, WriteAndEnvPrintTheSettings) {
  quiv_test::TempDir root("sample-cmd");
  // run_door starts whatever program its last argument names, here the sample tool and not the
  // door.
  const quiv_test::RunResult written = quiv_test::run_door(
      {"write", root.path().string(), "--caller", "Ann Other", "--node", "2", "--quiet"}, {}, {},
      quiv_test::kDefaultTimeoutMs, {}, QUIV_SAMPLE_BINARY);
  ASSERT_EQ(written.exit_code, 0) << written.stderr_text;
  const std::string exports = "export QUIV_DRIVE_C='" + (root.path() / "c").string() + "'\n";
  // The output is meant for a shell, so the DOS path is in single quotes, which keep its
  // backslashes. --node 2 changes the number only; the directory stays NODE1.
  EXPECT_EQ(written.stdout_text,
            exports + "cd '" + (root.path() / "c/QUIV").string() + "' && quivdoor 'C:\\RA\\NODE1' '2'\n");
  const std::string exitinfo = quiv_test::read_file_bytes(root.path() / "c/RA/NODE1/EXITINFO.BBS");
  EXPECT_EQ(sample_bbs::GetText(exitinfo, 241), "Ann Other");

  const quiv_test::RunResult env = quiv_test::run_door({"env", root.path().string()}, {}, {},
                                                      quiv_test::kDefaultTimeoutMs, {}, QUIV_SAMPLE_BINARY);
  // env prints just the drive setting, the same line that write begins with.
  EXPECT_EQ(env.stdout_text, exports);
  // Month 13 has the shape of a date but is none, and has to be refused by name.
  const quiv_test::RunResult bad = quiv_test::run_door({"write", root.path().string(), "--today", "2024-13-01"},
                                                      {}, {}, quiv_test::kDefaultTimeoutMs, {}, QUIV_SAMPLE_BINARY);
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.stderr_text.find("not a date"), std::string::npos);
}

// `sample_bbs caller` (the demo's terminal): the command's CP437 arrives as
// UTF-8, keys reach it on its own raw pty.
TEST(SampleBbsCommand, CallerTerminalShowsCp437AsUtf8) {
  // The octal escapes are for the shell's printf: 311, 315 and 273 are the bytes C9h, CDh and BBh,
  // the CP437 corner, bar and corner expected below as U+2554, U+2550 and U+2557. The exit code 4
  // is chosen so that it cannot be taken for success or a plain failure.
  const quiv_test::RunResult call = quiv_test::run_door(
      {"caller", "--", "/bin/sh", "-c", "printf 'A\\311\\315\\273B\\r\\n'; read x; printf 'got %s' \"$x\"; exit 4"},
      {}, {}, quiv_test::kDefaultTimeoutMs, "keys\n", QUIV_SAMPLE_BINARY);
  EXPECT_EQ(call.exit_code, 4) << call.stderr_text;
  // The typed "keys" shows up only in the command's answer, so nothing echoed it on the way.
  EXPECT_EQ(call.stdout_text, "A\u2554\u2550\u2557B\r\ngot keys");
}

}  // namespace
