// The built door's start-up on a sample BBS: the stops, the error exit, the
// log line, USERS.DAT, and many nodes starting at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/records.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using quiv_test::DirSnapshot;
using quiv_test::RunResult;

constexpr int kStartupTimeoutMs = 20000;
// Used both to build an expected record and to cut USERS.DAT into records, so the two cannot drift
// apart.
constexpr std::size_t kUserRecordSize = 300;
// The tests count on this directory being absent from the machine they run on: one checks it
// directly, and the empty QUIV.CFG case expects "no such directory" for it.
constexpr const char* kSystemConfigDirectory = "/etc/quivdoor";

// A new USERS.DAT record: the name, FFh filler, no last packet date, all areas.
std::string NewUserRecord(const std::string& name) {
  // For "John Caller" byte 0 is 11, bytes 1 to 11 are the name, 12 to 40 stay FFh, 41 and 42 are
  // zero, and FFh runs on to byte 299. A name may have 40 characters at most; a longer one would
  // reach into the two zero bytes.
  std::string record(kUserRecordSize, '\xFF');
  record[0] = static_cast<char>(name.size());
  record.replace(1, name.size(), name);
  record[41] = record[42] = '\0';
  return record;
}

// Public, so that the cases' preparations can reach the sample BBS.
class StartupTest : public ::testing::Test {
 public:
  void SetUp() override { Fresh(); }
  // A new sample BBS in a new directory.
  void Fresh() {
    // Order matters: root() dereferences root_, so the new directory has to be in place before the
    // sample is written. Paths taken from the old BBS are out of date after this call.
    bbs = {};
    root_ = std::make_unique<quiv_test::TempDir>("startup");
    bbs = sample_bbs::WriteSampleBbs(root());
  }
  const fs::path& root() const { return root_->path(); }

  RunResult Run(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& extra_env = {}) {
    std::map<std::string, std::string> env = bbs.environment;
    // An extra setting replaces the sample's own of the same name, which is how a test swaps a
    // working QUIV_DRIVE_C for a bad one.
    for (const auto& [key, value] : extra_env) env[key] = value;
    // The working directory is the one with the sample's QUIV.CFG, where the door looks first.
    return quiv_test::run_door(args, env, bbs.cwd, kStartupTimeoutMs);
  }
  RunResult Run() { return Run(bbs.door_args); }

  fs::path host(std::string_view dos_path) const { return bbs.host(dos_path); }
  std::string relative(const fs::path& path) const {
    // describe_changes is given the files to leave out in this form, relative to the root that was
    // snapshotted.
    return fs::relative(path, root()).generic_string();
  }
  fs::path users_dat() const { return host("C:\\QUIV\\USERS.DAT"); }

  std::unique_ptr<quiv_test::TempDir> root_;
  sample_bbs::SampleBbs bbs;
};

// The line a stop or the error exit reports; with no console it is on
// standard error, after our line that says why (none: the line says it).
void ExpectReported(const RunResult& result, const std::string& line,
                    const std::string& cause = "") {
  EXPECT_FALSE(result.timed_out);
  // The exit code is 0 for stops and errors too, so only the text tells them from a normal call.
  // It is compared whole, and one extra line of output fails the test.
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stderr_text, (cause.empty() ? "" : cause + "\n") + line + "\n");
}

// "{C}" in an expected text stands for the host directory of drive C:.
std::string WithDriveC(std::string text, const fs::path& drive_c) {
  // Runs until no mark is left, so it ends only if the directory's own path does not contain
  // "{C}".
  for (std::size_t at; (at = text.find("{C}")) != std::string::npos;) {
    text.replace(at, 3, drive_c.string());
  }
  return text;
}

TEST_F(StartupTest, StopsAndErrorExitsShowTheirLineAndChangeNothing) {
  // One start-up that must end early. prepare damages a new sample BBS, args replaces its command
  // line, and line and cause are the two lines expected on standard error.
  struct Case {
    const char* label;
    std::function<void(StartupTest&)> prepare;
    std::vector<std::string> args;  // empty: the sample's own
    std::string line;
    std::string cause;    // our line before it
    // Tells whether the log file must exist afterwards; only the missing FILES.RA comes late
    // enough for that.
    bool logged = false;  // the stop comes after " Entered the door"
  };
  const std::string usage = "USAGE: QUIV.EXE [ra/node_dir] [node_number] [/a]";
  const std::string cfg = "quivdoor: QUIV.CFG ({C}/QUIV/QUIV.CFG): ";
  const auto cfg_with = [](std::function<void(sample_bbs::QuivConfig&)> edit,
                           std::vector<std::string> omit = {}) {
    // edit and omit are captured by value, because cfg_with has long returned when the case runs.
    // The edit works on a copy of the sample's settings, and the whole file is written anew. A key
    // in omit loses its line, while an edit to "" leaves the key with no value; the door reports
    // both in the same words.
    return [edit, omit](StartupTest& t) {
      sample_bbs::QuivConfig config = t.bbs.config;
      edit(config);
      quiv_test::write_file_bytes(t.bbs.cwd / "QUIV.CFG", sample_bbs::QuivCfg(config, omit));
    };
  };
  const auto nothing = [](StartupTest&) {};
  // The table also pins an order: with both a bad QUIV.CFG and an empty command line, the QUIV.CFG
  // is reported. An args of {""} passes one empty argument, and {"__none__"} passes none. The
  // causes give the DOS path first and then the host path it resolved to, and they tell a missing
  // file from a missing directory.
  const std::vector<Case> cases = {
      {"METHOD in lower case", cfg_with([](auto& c) { c.method = "fdb"; }), {}, "Error in QUIV.CFG!",
       cfg + "METHOD= is \"fdb\", not FBBS or FDB"},
      {"METHOD missing", cfg_with([](auto&) {}, {"METHOD"}), {}, "Error in QUIV.CFG!",
       cfg + "METHOD= is missing or empty; it must be FBBS or FDB"},
      {"DL_COM missing", cfg_with([](auto&) {}, {"DL_COM"}), {}, "Error in QUIV.CFG!",
       cfg + "DL_COM= is missing or empty"},
      {"TAG_DIR empty with FBBS", cfg_with([](auto& c) { c.method = "FBBS"; c.tag_dir = ""; }), {},
       "Error in QUIV.CFG!", cfg + "TAG_DIR= is missing or empty, which METHOD=FBBS needs"},
      {"bad QUIV.CFG before an empty command line", cfg_with([](auto& c) { c.quiv_dir = ""; }),
       {""}, "Error in QUIV.CFG!", cfg + "QUIV_DIR= is missing or empty"},
      {"empty command line", nothing, {""}, usage,
       "quivdoor: the command line is empty (NODE_DIR NODE [/A])"},
      {"no command line at all", nothing, {"__none__"}, usage,
       "quivdoor: the command line is empty (NODE_DIR NODE [/A])"},
      {"node directory only", nothing, {"C:\\RA\\NODE1"}, usage,
       "quivdoor: the command line \"C:\\RA\\NODE1\" has no node number (NODE_DIR NODE [/A])"},
      {"node directory and /a only", nothing, {"C:\\RA\\NODE1", "/a"}, usage,
       "quivdoor: the command line \"C:\\RA\\NODE1 /a\" has no node number (NODE_DIR NODE [/A])"},
      {"no DORINFO1.DEF",
       [](StartupTest& t) { fs::remove(t.host("C:\\RA\\NODE1\\DORINFO1.DEF")); }, {},
       "ERROR - DORINFO1.DEF or DOOR32.SYS - WASN'T FOUND!",
       "quivdoor: C:\\RA\\NODE1\\DORINFO1.DEF ({C}/RA/NODE1/DORINFO1.DEF): no such file; "
       "C:\\RA\\NODE1\\DOOR32.SYS ({C}/RA/NODE1/DOOR32.SYS): no such file"},
      {"node directory that does not exist", nothing, {"C:\\RA\\NODE9", "1"},
       "ERROR - DORINFO1.DEF or DOOR32.SYS - WASN'T FOUND!",
       "quivdoor: C:\\RA\\NODE9\\DORINFO1.DEF ({C}/RA/NODE9/DORINFO1.DEF): no such directory; "
       "C:\\RA\\NODE9\\DOOR32.SYS ({C}/RA/NODE9/DOOR32.SYS): no such directory"},
      {"DORINFO1.DEF that is a directory",
       [](StartupTest& t) {
         const fs::path dorinfo = t.host("C:\\RA\\NODE1\\DORINFO1.DEF");
         // The file has to go first, since a directory cannot be made under a name that is taken.
         fs::remove(dorinfo);
         fs::create_directory(dorinfo);
       },
       {}, "ERROR - DORINFO1.DEF or DOOR32.SYS - WASN'T FOUND!",
       "quivdoor: C:\\RA\\NODE1\\DORINFO1.DEF ({C}/RA/NODE1/DORINFO1.DEF): a directory, not a file; "
       "C:\\RA\\NODE1\\DOOR32.SYS ({C}/RA/NODE1/DOOR32.SYS): no such file"},
      {"EXITINFO.BBS that is a directory",
       [](StartupTest& t) {
         const fs::path exitinfo = t.host("C:\\RA\\NODE1\\EXITINFO.BBS");
         // The same damage as to DORINFO1.DEF, with another outcome: that one counts as not found
         // and ends in the ordinary stop, this one ends in error 75.
         fs::remove(exitinfo);
         fs::create_directory(exitinfo);
       },
       {}, "ERROR -  75  0 ",
       "quivdoor: error 75: C:\\RA\\NODE1\\EXITINFO.BBS ({C}/RA/NODE1/EXITINFO.BBS): a directory, not a file"},
      {"no FILES.RA", [](StartupTest& t) { fs::remove(t.host("C:\\RA\\FILES.RA")); }, {},
       "ERROR - FILES.RA is missing!", "quivdoor: C:\\RA\\FILES.RA ({C}/RA/FILES.RA): no such file",
       true},
      {"RA_DIR that does not exist", cfg_with([](auto& c) { c.ra_dir = "C:\\NORA"; }), {},
       "ERROR -  76  0 ",
       "quivdoor: error 76: C:\\NORA\\CONFIG.RA ({C}/NORA/CONFIG.RA): no such directory"},
      {"QUIV_DIR that does not exist", cfg_with([](auto& c) { c.quiv_dir = "C:\\NOQUIV"; }), {},
       "ERROR -  76  0 ",
       "quivdoor: error 76: C:\\NOQUIV\\USERS.DAT ({C}/NOQUIV/USERS.DAT): no such directory"},
      {"DORINFO1.DEF of two lines",
       [](StartupTest& t) {
         // The file opens and its first lines can be read; the door fails when it asks for a line
         // after the second.
         quiv_test::write_file_bytes(t.host("C:\\RA\\NODE1\\DORINFO1.DEF"),
                                     sample_bbs::TextLines({"Star Base BBS", "Sam"}));
       },
       {}, "ERROR -  62  0 ",
       "quivdoor: error 62: C:\\RA\\NODE1\\DORINFO1.DEF ({C}/RA/NODE1/DORINFO1.DEF): read past "
       "the end of the file"},
      {"empty QUIV.CFG here and none next to the program",
       [](StartupTest& t) { quiv_test::write_file_bytes(t.bbs.cwd / "QUIV.CFG", ""); }, {},
       "ERROR -  53  0 ",
       "quivdoor: error 53: no QUIV.CFG to read: QUIV.CFG ({C}/QUIV/QUIV.CFG): empty; " +
           (fs::path(quiv_test::DoorBinary()).parent_path() / "QUIV.CFG").string() +
           ": no such file; /etc/quivdoor/QUIV.CFG: no such directory"},
      {"log in a directory that does not exist",
       [](StartupTest& t) {
         // The node number is already filled in when the log is opened, so the cause names
         // RA1.LOG.
         quiv_test::write_file_bytes(t.host("C:\\RA\\CONFIG.RA"),
                                     sample_bbs::ConfigRa("C:\\NOLOG\\RA*N.LOG"));
       },
       {}, "ERROR -  76  0 ",
       "quivdoor: error 76: C:\\NOLOG\\RA1.LOG ({C}/NOLOG/RA1.LOG): no such directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every preparation breaks something, so no case may inherit the BBS of the one before.
    Fresh();
    c.prepare(*this);
    // Taken after the preparation, so that only what the door itself changes is counted.
    const DirSnapshot before = quiv_test::snapshot_directory(root());
    std::vector<std::string> args = c.args.empty() ? bbs.door_args : c.args;
    // An empty list in the table already means the sample's own arguments, so a marker is needed
    // to ask for none at all.
    if (args == std::vector<std::string>{"__none__"}) args.clear();
    const RunResult result = Run(args);
    // The drive's directory is looked up here and not in the table, because Fresh has just moved
    // it.
    ExpectReported(result, c.line, WithDriveC(c.cause, host("C:\\")));
    // A stop after USERS.DAT leaves it (and the log line after it); nothing else is written.
    EXPECT_EQ(quiv_test::describe_changes(before, quiv_test::snapshot_directory(root()),
                                          {relative(users_dat()), relative(bbs.log_file())}),
              "");
    // The comparison above leaves the log out, so whether it was written is checked on its own.
    EXPECT_EQ(fs::exists(bbs.log_file()), c.logged);
  }
}

// Once the log file is known, the error exit leaves its cause in the BBS's log too.
TEST_F(StartupTest, ErrorExitAfterTheLogIsKnownLogsItsCause) {
  const fs::path files_ra = host("C:\\RA\\FILES.RA");
  fs::remove(files_ra);
  // A missing FILES.RA has a stop of its own; a directory in its place gets past that test and
  // fails on reading, which leads to the error exit.
  fs::create_directory(files_ra);
  const RunResult result = Run();
  const std::string words = "C:\\RA\\FILES.RA (" + files_ra.string() + "): a directory, not a file";
  ExpectReported(result, "ERROR -  75  0 ", "quivdoor: error 75: " + words);
  const std::string caller = bbs.options.caller_name;
  const std::string log = quiv_test::read_file_bytes(bbs.log_file());
  // The cause goes into the pattern as plain text, so its backslashes, brackets and dots get a
  // backslash in front: C:\RA becomes C:\\RA. The caller's name goes in as it is and must hold no
  // such characters.
  const std::regex logged("> [0-9:]{8}  QUIV-Door: " + caller + " Entered the door\r\n" +
                          "> [0-9:]{8}  QUIV-Door: " + caller + " Error 75: " +
                          std::regex_replace(words, std::regex(R"([\\().])"), R"(\$&)") + "\r\n");
  // regex_match covers the whole log, so there are exactly two lines, and the error exit adds no
  // "Left the door".
  EXPECT_TRUE(std::regex_match(log, logged)) << log;
}

// --help and --version answer as the whole command line only, before any file
// is read or any machine setting is looked at.
TEST_F(StartupTest, HelpAndVersionOnlyAsTheWholeCommandLine) {
  const DirSnapshot before = quiv_test::snapshot_directory(root());
  // A line setting the door could not use. If --help or --version looked at it, the output would
  // hold a complaint.
  const std::map<std::string, std::string> unusable = {{"QUIV_COM1", "fd:999"}};
  const RunResult help = Run({"--help"}, unusable);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.stdout_text.starts_with("Usage: quivdoor NODE_DIR NODE [/A]\n")) << help.stdout_text;
  for (const char* setting : {"QUIV.CFG", "QUIV_DRIVE_C", "QUIV_COM1", "QUIV_CONSOLE", "QUIV_IDLE_MINUTES"}) {
    EXPECT_NE(help.stdout_text.find(setting), std::string::npos) << setting;
  }
  EXPECT_EQ(help.stderr_text, "");
  const RunResult version = Run({"--version"}, unusable);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_TRUE(std::regex_match(version.stdout_text, std::regex("quivdoor [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.stdout_text;
  // No file is left out of this comparison: not even USERS.DAT or the log may appear.
  EXPECT_EQ(quiv_test::describe_changes(before, quiv_test::snapshot_directory(root())), "");

  // A node directory that happens to be called --help is the BBS's business.
  const RunResult node = Run({"--help", "1"});
  // With a second argument the word is taken as NODE_DIR, so the door looks for drop files there
  // and stops because it finds none.
  EXPECT_EQ(node.stdout_text.find("Usage: quivdoor"), std::string::npos);
  EXPECT_NE(node.stderr_text.find("ERROR - DORINFO1.DEF or DOOR32.SYS - WASN'T FOUND!"), std::string::npos)
      << node.stderr_text;
}

TEST_F(StartupTest, UnusableMachineSettingEndsBeforeAnything) {
  // The first message is only the setting's name, since the path in it changes with each run; the
  // second is the full text.
  struct Case {
    std::string name;
    std::string value;
    std::string message;
  } cases[] = {
      {"QUIV_DRIVE_C", (root() / "nowhere").string(), "QUIV_DRIVE_C"},
      {"QUIV_COM1", "stdio,zmodem", "QUIV_COM1=stdio,zmodem: unknown line option \"zmodem\""},
  };
  // Both cases use one BBS, which works because each has to leave it as it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "=" + c.value);
    const DirSnapshot before = quiv_test::snapshot_directory(root());
    const RunResult result = Run(bbs.door_args, {{c.name, c.value}});
    // A setting that cannot be used ends with exit code 0 as well, so the message is the only
    // sign.
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.stderr_text.find(c.message), std::string::npos) << result.stderr_text;
    // Unlike the stops above, this comes before USERS.DAT and the log, so neither is left out.
    EXPECT_EQ(quiv_test::describe_changes(before, quiv_test::snapshot_directory(root())), "");
  }
}

TEST_F(StartupTest, NoAnsweringUartEndsWithAMessage) {
  // COM2 in DORINFO1.DEF, but only COM1 has a line.
  std::vector<std::string> lines = sample_bbs::DorInfoLines({.com_port = 2});
  quiv_test::write_file_bytes(host("C:\\RA\\NODE1\\DORINFO1.DEF"), sample_bbs::DorInfo(lines));
  // Gives COM1 a working line, which must not be used in place of the COM2 that the drop file
  // names.
  const RunResult result = Run(bbs.door_args, {{"QUIV_COM1", "stdio"}});
  const std::string line = "No serial port answers at COM2 (2F8h): check QUIV_COM2.";
  const std::string why = "the caller's line COM2 (DORINFO1.DEF), QUIV_COM2 not set: no line behind it";
  ExpectReported(result, line, "quivdoor: " + why);
  // By now the log is known, so the cause is written there too, in the same words as on standard
  // error.
  EXPECT_NE(quiv_test::read_file_bytes(bbs.log_file()).find("QUIV-Door: John Caller Stopped at start-up: " + why),
            std::string::npos);

  // The line DOOR32.SYS names, when DORINFO1.DEF is read instead.
  const RunResult door32 = Run(bbs.door_args, {{"QUIV_COM2", "door32,utf8"}});
  // The setting asks for the line from DOOR32.SYS, but this call is described by DORINFO1.DEF, so
  // there is still no line. The stop is the same and only the cause differs.
  ExpectReported(door32, line,
                 "quivdoor: the caller's line COM2 (DORINFO1.DEF), QUIV_COM2=door32,utf8: the line DOOR32.SYS names, "
                 "and DORINFO1.DEF is read");
}

TEST_F(StartupTest, MissingDorinfoBeepsOnTheConsole) {
  fs::remove(host("C:\\RA\\NODE1\\DORINFO1.DEF"));
  quiv_test::DoorOptions options;
  options.args = bbs.door_args;
  options.env = bbs.environment;
  options.cwd = bbs.cwd;
  // With a console the stop is shown there, unlike in the Run tests, where it ends up on standard
  // error.
  options.console = quiv_test::ConsoleKind::kPty;
  quiv_test::DoorProcess door(options);
  EXPECT_EQ(door.wait_exit(kStartupTimeoutMs), 0);
  const std::string& console = door.console_bytes();
  const std::size_t bell = console.find('\a');
  ASSERT_NE(bell, std::string::npos);
  // The search starts at the bell, so a message printed before the beep would not be found.
  EXPECT_NE(console.find("ERROR - DORINFO1.DEF or DOOR32.SYS - WASN'T FOUND!", bell), std::string::npos)
      << "the message follows the beep";
  EXPECT_EQ(door.caller_bytes(), "") << "nothing goes to the caller";
  // Our cause goes to standard error only, never onto the sysop's screen.
  EXPECT_EQ(console.find("quivdoor:"), std::string::npos);
  // Compared whole: standard error holds the cause alone, as the stop's own line went to the
  // console.
  EXPECT_EQ(door.stderr_text(), "quivdoor: C:\\RA\\NODE1\\DORINFO1.DEF (" +
                                    host("C:\\RA\\NODE1\\DORINFO1.DEF").string() +
                                    "): no such file; C:\\RA\\NODE1\\DOOR32.SYS (" +
                                    host("C:\\RA\\NODE1\\DOOR32.SYS").string() + "): no such file\n");
}

TEST_F(StartupTest, FirstAndSecondCallShareOneRecordAndLogTheirEntry) {
  const DirSnapshot before = quiv_test::snapshot_directory(root());
  const std::string caller = bbs.options.caller_name;

  RunResult first = Run();  // standard input at its end: the caller is gone at the menu
  EXPECT_FALSE(first.timed_out);
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.stderr_text, "");
  // The record is there although the caller was gone at the menu, so it is written on entry and
  // not on leaving.
  EXPECT_EQ(quiv_test::read_file_bytes(users_dat()), NewUserRecord(caller));

  RunResult second = Run();
  EXPECT_EQ(second.exit_code, 0);
  // Still a single record of 300 bytes: the second call found the first one's record and added
  // none.
  EXPECT_EQ(quiv_test::read_file_bytes(users_dat()), NewUserRecord(caller));

  // Each call: its entry, the caller gone at the menu, its end.
  const std::string time = "> [0-2][0-9]:[0-5][0-9]:[0-5][0-9]  QUIV-Door: " + caller;
  // The three lines of one call, in order, with the time left open but held to two digits in each
  // part.
  const std::regex entered(time + " Entered the door\r\n" + time + " Lost carrier\r\n" + time +
                           " Left the door\r\n");
  const std::string log = quiv_test::read_file_bytes(bbs.log_file());
  // Times have a fixed width, so both calls log the same number of bytes and the middle of the
  // file is the border between them. An odd size would mean that the calls logged different
  // things.
  ASSERT_EQ(log.size() % 2, 0u);
  EXPECT_TRUE(std::regex_match(log.substr(0, log.size() / 2), entered)) << log;
  EXPECT_TRUE(std::regex_match(log.substr(log.size() / 2), entered)) << log;

  EXPECT_EQ(quiv_test::describe_changes(before, quiv_test::snapshot_directory(root()),
                                        {relative(users_dat()), relative(bbs.log_file())}),
            "");
}

TEST_F(StartupTest, LogLineCarriesTheTimeOfDay) {
  // The place where Debian and Ubuntu put the library on x86-64; anywhere else the test is
  // skipped.
  const fs::path faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
  if (!fs::exists(faketime)) GTEST_SKIP() << "libfaketime is not installed";
  // ASAN_OPTIONS: the address sanitizer's runtime wants to be first, libfaketime is.
  const RunResult result = Run(bbs.door_args, {{"LD_PRELOAD", faketime.string()},
                                               {"ASAN_OPTIONS", "verify_asan_link_order=0"},
                                               {"FAKETIME", "@2024-03-05 14:07:09"},
                                               {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}});
  EXPECT_EQ(result.exit_code, 0);
  const std::string log = quiv_test::read_file_bytes(bbs.log_file());
  // The clock runs on from the pinned second, however slowly the door starts.
  const std::string time = "> 14:07:(09|1[0-9])  QUIV-Door: " + bbs.options.caller_name;
  // All three lines have to fall between 14:07:09 and 14:07:19, which gives the call ten seconds.
  const std::regex pinned(time + " Entered the door\r\n" + time + " Lost carrier\r\n" + time +
                          " Left the door\r\n");
  EXPECT_TRUE(std::regex_match(log, pinned)) << log;
}

// The local defaults are the sysop's: a remote call without EXITINFO.BBS
// is the caller DORINFO1.DEF describes.
TEST_F(StartupTest, EmptyExitInfoIsLeftToTheBbsAndARemoteCallerKeepsTheirName) {
  // The file is emptied and not removed: it exists but holds no record to read.
  quiv_test::write_file_bytes(host("C:\\RA\\NODE1\\EXITINFO.BBS"), "");
  const RunResult result = Run();
  EXPECT_EQ(result.exit_code, 0);
  // The door must not fill in the file either; it belongs to the BBS.
  EXPECT_EQ(quiv_test::read_file_bytes(host("C:\\RA\\NODE1\\EXITINFO.BBS")), "");
  const std::string caller = bbs.options.caller_name;
  // With nothing in EXITINFO.BBS, the name in the new record can only come from DORINFO1.DEF.
  EXPECT_EQ(quiv_test::read_file_bytes(users_dat()), NewUserRecord(caller));
  EXPECT_NE(quiv_test::read_file_bytes(bbs.log_file()).find("QUIV-Door: " + caller + " Entered the door"),
            std::string::npos);
}

// None here, or an empty one: the one beside the program is read.
TEST_F(StartupTest, ConfigNextToTheProgramWhenNoneIsHere) {
  for (const bool empty_one_here : {false, true}) {
    SCOPED_TRACE(empty_one_here ? "an empty QUIV.CFG here" : "no QUIV.CFG here");
    Fresh();
    // A copy of the door in a directory of its own, with the sample's QUIV.CFG beside it.
    const fs::path program_dir = root() / "bin";
    fs::create_directories(program_dir);
    // copy_file takes the permission bits along, so the copy can be run.
    fs::copy_file(quiv_test::DoorBinary(), program_dir / "quivdoor");
    // Moved and not copied, so in both rounds the working directory starts without a QUIV.CFG, and
    // the second round then adds the empty one.
    fs::rename(bbs.cwd / "QUIV.CFG", program_dir / "QUIV.CFG");
    if (empty_one_here) quiv_test::write_file_bytes(bbs.cwd / "QUIV.CFG", "");
    const RunResult result =
        quiv_test::run_door(bbs.door_args, bbs.environment, bbs.cwd, kStartupTimeoutMs, {},
                            (program_dir / "quivdoor").string());
    EXPECT_EQ(result.exit_code, 0);
    // Falling back is no fault, so even the empty file here goes without a warning.
    EXPECT_EQ(result.stderr_text, "");
    EXPECT_EQ(quiv_test::read_file_bytes(users_dat()), NewUserRecord(bbs.options.caller_name));
  }
}

// Neither here nor beside the program: /etc/quivdoor/QUIV.CFG. The door runs
// in a mount namespace of its own whose /etc is an overlay, so the
// machine's own /etc is never touched.
TEST_F(StartupTest, ConfigInEtcWhenNoneIsHereOrBesideTheProgram) {
  const fs::path overlay = root() / "overlay";
  fs::create_directories(overlay / "upper");
  fs::create_directories(overlay / "work");
  // overlayfs needs an upper directory for what is laid over /etc and an empty work directory on
  // the same file system, which is why both lie under one root. The single quotes keep the paths
  // whole for the shell.
  const std::string mount_etc = "mount -t overlay overlay -o lowerdir=/etc,upperdir='" +
                                (overlay / "upper").string() + "',workdir='" +
                                (overlay / "work").string() + "' /etc";
  // Tries the mount alone first. It needs rights that many machines and containers withhold, and
  // then the test is skipped and not failed. The mount is gone with its namespace when the shell
  // ends.
  const auto probe = quiv_test::run_door(
      {"-m", "--propagation", "private", "/bin/sh", "-c", mount_etc}, {}, root(),
      kStartupTimeoutMs, {}, "/usr/bin/unshare");
  if (probe.exit_code != 0) {
    GTEST_SKIP() << "no mount namespace to put a QUIV.CFG in /etc: " << probe.stderr_text;
  }
  // Mounting leaves entries in the work directory, so both directories are made again before the
  // real run.
  fs::remove_all(overlay);
  fs::create_directories(overlay / "upper" / "quivdoor");
  fs::create_directories(overlay / "work");
  // What lies in upper/quivdoor appears as /etc/quivdoor inside the namespace. The move also takes
  // the file away from the working directory.
  fs::rename(bbs.cwd / "QUIV.CFG", overlay / "upper" / "quivdoor" / "QUIV.CFG");
  // The shell mounts and then becomes the door: "$0" is the door's path, the argument right after
  // the script, and "$@" are the door's own arguments, appended below. With exec the exit code is
  // the door's.
  std::vector<std::string> args = {"-m", "--propagation", "private", "/bin/sh", "-c",
                                   mount_etc + " && exec \"$0\" \"$@\"", quiv_test::DoorBinary()};
  args.insert(args.end(), bbs.door_args.begin(), bbs.door_args.end());
  const RunResult result =
      quiv_test::run_door(args, bbs.environment, bbs.cwd, kStartupTimeoutMs, {}, "/usr/bin/unshare");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stderr_text, "");
  EXPECT_EQ(quiv_test::read_file_bytes(users_dat()), NewUserRecord(bbs.options.caller_name));
  // Seen from outside the namespace there is no such directory, so the mount stayed private.
  EXPECT_FALSE(fs::exists(kSystemConfigDirectory));
}

// A line that looks like a setting but sets no key stays a comment; standard
// error names it, and the call goes on.
TEST_F(StartupTest, SettingsWithUnknownKeysAreCommentsWithAWarning) {
  const fs::path cfg = bbs.cwd / "QUIV.CFG";
  // Three lines that set nothing: a name that is no key, a real key with blanks before its "=",
  // and a remark that merely contains "=". The first two are warned about, each with its own
  // reason, and the third is not.
  quiv_test::write_file_bytes(cfg, quiv_test::read_file_bytes(cfg) +
                                       "SEND_TAGED=yes\r\nMETHOD = FDB\r\nA comment = fine\r\n");
  const RunResult result = Run();
  EXPECT_EQ(result.exit_code, 0);
  const std::string prefix = "quivdoor: QUIV.CFG (" + cfg.string() + "): line ";
  // The prefix stops before the line's number, so the sample's QUIV.CFG may grow without breaking
  // this test.
  EXPECT_NE(result.stderr_text.find(prefix), std::string::npos) << result.stderr_text;
  EXPECT_NE(result.stderr_text.find(
                ": \"SEND_TAGED=yes\" is read as a comment: SEND_TAGED= is no key of the door's\n"),
            std::string::npos)
      << result.stderr_text;
  EXPECT_NE(result.stderr_text.find(": \"METHOD = FDB\" is read as a comment: write METHOD= in "
                                    "column 1, in capitals, with no blank before \"=\"\n"),
            std::string::npos)
      << result.stderr_text;
  EXPECT_EQ(result.stderr_text.find("A comment"), std::string::npos) << result.stderr_text;
  // The comment changed nothing: the sample's METHOD stands, the call ran.
  EXPECT_NE(quiv_test::read_file_bytes(bbs.log_file()).find(" Entered the door"), std::string::npos);
}

TEST_F(StartupTest, LocalCallIsNotLogged) {
  quiv_test::DoorOptions options;
  // Node number 0 makes the call a local one; the node directory is still the sample's.
  options.args = {bbs.node_dir_dos, "0"};
  options.env = bbs.environment;
  options.cwd = bbs.cwd;
  options.console = quiv_test::ConsoleKind::kPty;
  quiv_test::DoorProcess door(options);
  // The local call has no caller line; the sysop ends it at the menu.
  ASSERT_TRUE(door.wait_console_text("uit QUIV Door")) << door.console_screen().dump();
  door.send_console("q");
  EXPECT_EQ(door.wait_exit(kStartupTimeoutMs), 0);
  EXPECT_FALSE(fs::exists(bbs.log_file()));
  // The name that RA*N.LOG would give for node 0; without this check a log written there would go
  // unseen.
  EXPECT_FALSE(fs::exists(host("C:\\RA\\RA0.LOG")));
  // Only the log is left out for a local call; the user's record is made as for any other.
  EXPECT_EQ(quiv_test::read_file_bytes(users_dat()), NewUserRecord(bbs.options.caller_name));
}

TEST_F(StartupTest, SixteenNodesAtOnceLeaveOneRecordEach) {
  constexpr int kNodes = 16;
  const fs::path go = root() / "go";
  std::set<std::string> callers;
  std::vector<std::unique_ptr<quiv_test::DoorProcess>> doors;
  for (int node = 1; node <= kNodes; ++node) {
    const std::string node_dir = "C:\\RA\\NODE" + std::to_string(node);
    const fs::path node_host = host("C:\\RA") / ("NODE" + std::to_string(node));
    // NODE1 is already there from the sample, and create_directories accepts that.
    fs::create_directories(node_host);
    sample_bbs::ExitInfoFields caller;
    caller.name = "Caller Number " + std::to_string(node);
    // Every node has a caller of its own, so each door has to add a record and none can reuse
    // another's.
    callers.insert(caller.name);
    quiv_test::write_file_bytes(node_host / "EXITINFO.BBS", sample_bbs::ExitInfo(caller));
    quiv_test::write_file_bytes(
        node_host / "DORINFO1.DEF",
        sample_bbs::DorInfo(sample_bbs::DorInfoLines({.caller_name = caller.name})));

    // Every door waits for the same signal, so that all start at one moment.
    quiv_test::DoorOptions options;
    options.program = "/bin/sh";
    // "$0" is the signal file and "$@" the door with its arguments. exec puts the door in the
    // shell's own process, so the DoorProcess then deals with the door directly. The short sleep
    // sets how far apart the starts can be, about 5 ms.
    options.args = {"-c", "while [ ! -e \"$0\" ]; do sleep 0.005; done; exec \"$@\"",
                    go.string(), quiv_test::DoorBinary(), node_dir, std::to_string(node)};
    options.env = bbs.environment;
    options.cwd = bbs.cwd;
    doors.push_back(std::make_unique<quiv_test::DoorProcess>(options));
  }
  // Written only after all sixteen shells have been started, so none of them runs ahead.
  quiv_test::write_file_bytes(go, "");

  for (int node = 1; node <= kNodes; ++node) {
    SCOPED_TRACE("node " + std::to_string(node));
    // Nodes count from one and the vector from zero.
    quiv_test::DoorProcess& door = *doors[node - 1];
    const fs::path log = host("C:\\RA") / ("RA" + std::to_string(node) + ".LOG");
    // Its record exists once its entry is logged; then the caller hangs up.
    EXPECT_TRUE(door.wait_until([&] {
      // Each node has its own log, so one door's entry cannot be taken for another's. The file is
      // looked for first, because it may not have been made yet.
      return fs::exists(log) &&
             quiv_test::read_file_bytes(log).find("Entered the door") != std::string::npos;
    }, kStartupTimeoutMs)) << door.stderr_text();
    door.hang_up();
  }
  // Waits only after every caller has hung up, so one slow door does not hold back the others'
  // hang-ups.
  for (auto& door : doors) EXPECT_EQ(door->wait_exit(kStartupTimeoutMs), 0);

  const std::string users = quiv_test::read_file_bytes(users_dat());
  // 16 times 300 makes 4800 bytes. A record written over another would make the file shorter, and
  // one added twice would make it longer.
  ASSERT_EQ(users.size(), kNodes * kUserRecordSize);
  std::set<std::string> found;
  for (std::size_t at = 0; at < users.size(); at += kUserRecordSize) {
    const std::string record = users.substr(at, kUserRecordSize);
    // The count byte says how long the name is. It goes through unsigned char so that a damaged
    // count of 128 or more does not turn into a huge length.
    const std::string name = record.substr(1, static_cast<unsigned char>(record[0]));
    // The record is rebuilt from the name found in it, so bytes of two nodes mixed in one record
    // do not pass. The order of the records is left open, as it depends on which door came first.
    EXPECT_EQ(record, NewUserRecord(name)) << "record " << at / kUserRecordSize + 1;
    found.insert(name);
  }
  // There are sixteen records and sixteen different names, so equal sets mean that each caller is
  // there exactly once.
  EXPECT_EQ(found, callers);
}

}  // namespace
