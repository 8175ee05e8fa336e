// The reader's command line, run as the built program on a small packet
// directory: what it prints, the tag file it writes, how it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/door_process.h"
#include "tests/support/small_packet.h"
#include "tests/support/temp_dir.h"

namespace {

using quiv_test::RunResult;

// Each test runs the built reader as a process of its own against a small packet written afresh by
// SetUp, then checks the exit code, both output streams and the bytes of the tag file. All the
// runs of one test share the packet and one state directory under the temporary directory, so a
// later run works on the tags an earlier one left, and the order of the calls in a test matters.
// Expected tag files are built byte by byte with record(), not with the reader's own code.
class QuivreadCommand : public ::testing::Test {
 protected:
  void SetUp() override { quiv_test::WriteSmallPacket(packet); }
  // Only an argument that is exactly PKT becomes the packet's path, which lets the tables of cases
  // be written without knowing the temporary directory. The state directory is set for every run,
  // so tags and settings stay inside the test.
  RunResult run(std::vector<std::string> args) {
    for (std::string& arg : args) {
      if (arg == "PKT") arg = packet.string();
    }
    return quiv_test::run_door(args, {{"XDG_STATE_HOME", (dir / "state").string()}}, dir.path(),
                               quiv_test::kDefaultTimeoutMs, {}, quiv_test::ReaderBinary());
  }
  // A missing file gives "(none)" and an empty one gives "", so a test can tell a removed tag file
  // from one left with no records.
  std::string tag_file() {
    const auto path = packet / "QUIVStar.NEW";
    return std::filesystem::exists(path) ? quiv_test::read_file_bytes(path) : "(none)";
  }
  // Builds one 15-byte tag record: a length byte, the name padded with zeros to 12 bytes, then the
  // area with its low byte first. LIST92.ZIP in area 1 gives 0x0A, the ten letters, two zeros, 01
  // 00. The name must have at most 12 characters, or the area bytes would overwrite its end.
  static std::string record(std::string_view name, std::uint16_t area) {
    std::string bytes(15, '\0');
    bytes[0] = static_cast<char>(name.size());
    bytes.replace(1, name.size(), name);
    bytes[13] = static_cast<char>(area & 0xFF);
    bytes[14] = static_cast<char>(area >> 8);
    return bytes;
  }

  quiv_test::TempDir dir{"quivread"};
  // Must stay declared after dir, since members are initialised in the order of their declaration
  // and this path is built from dir.
  std::filesystem::path packet = dir / "pkt";
};

TEST_F(QuivreadCommand, AreasAndFilesAsJson) {
  const timespec made[2] = {{1709640000, 0}, {1709640000, 0}};  // 2024-03-05 12:00 UTC
  // The "written" time in the JSON below follows the modification time of AREAS.DAT, so it is
  // pinned here; otherwise the expected text would change with every run.
  ASSERT_EQ(utimensat(AT_FDCWD, (packet / "AREAS.DAT").c_str(), made, 0), 0);
  // --json anywhere on the line, before the command too.
  RunResult result = run({"--json", "areas", "PKT"});
  EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
  EXPECT_EQ(result.stdout_text,
            "{\"bbs\":\"Star-Base-BBS\",\"caller\":\"John Caller\",\"written\":\"2024-03-05T12:00:00Z\","
            "\"areas\":[\n"
            "  {\"position\":1,\"name\":\"Utilities\",\"selected\":true,\"files\":2},\n"
            "  {\"position\":2,\"name\":\"Empty\",\"selected\":false,\"files\":0},\n"
            "  {\"position\":3,\"name\":\"Games\",\"selected\":true,\"files\":1}\n"
            "]}\n");
  // Tagging one of the two files first makes the listing below show both values of "tagged".
  ASSERT_EQ(run({"tag", "PKT", "1:PKZ204G.EXE"}).exit_code, 0);
  // The date limit includes its own day: PKZ204G.EXE is dated exactly 2023-01-09 and must be
  // listed.
  result = run({"files", "--json", "PKT", "--area", "1", "--newer", "2023-01-09"});
  EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
  EXPECT_EQ(result.stdout_text,
            "[\n"
            "  {\"area\":1,\"area_name\":\"Utilities\",\"name\":\"LIST92.ZIP\",\"size\":61234,"
            "\"date\":\"2024-03-05\",\"tagged\":false,\"new\":false,\"description\":[\"Buerg's LIST viewer\"]},\n"
            "  {\"area\":1,\"area_name\":\"Utilities\",\"name\":\"PKZ204G.EXE\",\"size\":2097152,"
            "\"date\":\"2023-01-09\",\"tagged\":true,\"new\":false,"
            "\"description\":[\"PKZIP 2.04g\",\"  compresses, tests and lists \xC3\xA4rchives\"]}\n"
            "]\n");
  // The packet's description has a small \xC3\xA4 and the search a capital one, so this covers
  // ignoring case outside ASCII too.
  result = run({"search", "PKT", "\xC3\x84RCHIVES", "--json"});  // typed in UTF-8
  EXPECT_NE(result.stdout_text.find("PKZ204G.EXE"), std::string::npos) << result.stdout_text;
  // A search without hits still prints a valid, empty JSON array, so a program reading it needs no
  // special case.
  EXPECT_EQ(run({"search", "PKT", "nothing", "--json"}).stdout_text, "[]\n");
}

TEST_F(QuivreadCommand, TextForPeopleInColumns) {
  RunResult result = run({"areas", "PKT"});
  EXPECT_EQ(result.stdout_text,
            "BBS: Star-Base-BBS    caller: John Caller\n\n"
            "  Area  Chosen   Files  Name\n"
            "     1  yes          2  Utilities\n"
            "     2               0  Empty\n"
            "     3  yes          1  Games\n");
  result = run({"files", "PKT", "--newer", "2024-03-05"});
  // PKZ204G.EXE, from 2023, drops out, while LIST92.ZIP stays on the limit day itself. Sizes are
  // shortened here: 61234 / 1024 is about 59.8 and shows as 60K, while 900 stays as it is.
  EXPECT_EQ(result.stdout_text,
            "  Area  Name            Size  Date        Description\n"
            "     1  LIST92.ZIP       60K  2024-03-05  Buerg's LIST viewer\n"
            "     3  TETRIS.ZIP       900  2024-03-06  Falling blocks\n");
}

TEST_F(QuivreadCommand, TagWritesWhatTheDoorReadsWithoutDuplicates) {
  RunResult result = run({"tag", "PKT", "1:list92.zip", "3:TETRIS.ZIP", "1:LIST92.ZIP"});
  EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
  EXPECT_EQ(result.stdout_text, (packet / "QUIVStar.NEW").string() + "\n");
  // The packet's own spelling, each file once, in the order tagged.
  EXPECT_EQ(tag_file(), record("LIST92.ZIP", 1) + record("TETRIS.ZIP", 3));
  // A second run adds to the tags already there: TETRIS.ZIP keeps its second place and only
  // PKZ204G.EXE is appended.
  EXPECT_EQ(run({"tag", "PKT", "1:pkz204g.exe", "3:tetris.zip"}).exit_code, 0);
  EXPECT_EQ(tag_file(), record("LIST92.ZIP", 1) + record("TETRIS.ZIP", 3) + record("PKZ204G.EXE", 1));

  // Given only a tag file, the output has no sizes, because a record holds just a name and an
  // area.
  result = run({"tags", (packet / "QUIVStar.NEW").string(), "--json"});
  EXPECT_EQ(result.stdout_text,
            "[\n  {\"area\":1,\"name\":\"LIST92.ZIP\"},\n  {\"area\":3,\"name\":\"TETRIS.ZIP\"},\n"
            "  {\"area\":1,\"name\":\"PKZ204G.EXE\"}\n]\n");
  // With the packet: each file's size and the total.
  result = run({"tags", "PKT", (packet / "QUIVStar.NEW").string()});
  // The total is 61234 + 900 + 2097152 = 2159286.
  EXPECT_EQ(result.stdout_text,
            "  Area  Name                Size\n"
            "     1  LIST92.ZIP         61234\n"
            "     3  TETRIS.ZIP           900\n"
            "     1  PKZ204G.EXE      2097152\n"
            "3 files, 2159286 bytes\n");
  result = run({"tags", "PKT", (packet / "QUIVStar.NEW").string(), "--json"});
  EXPECT_EQ(result.stdout_text,
            "{\"bbs\":\"Star-Base-BBS\",\"files\":3,\"bytes\":2159286,\"tags\":[\n"
            "  {\"area\":1,\"name\":\"LIST92.ZIP\",\"size\":61234},\n"
            "  {\"area\":3,\"name\":\"TETRIS.ZIP\",\"size\":900},\n"
            "  {\"area\":1,\"name\":\"PKZ204G.EXE\",\"size\":2097152}\n]}\n");

  EXPECT_EQ(run({"untag", "PKT", "3:Tetris.Zip", "1:LIST92.ZIP"}).exit_code, 0);
  EXPECT_EQ(tag_file(), record("PKZ204G.EXE", 1));
  // A name that is not tagged only earns a message: the exit code stays 0 and the other name is
  // still untagged. That was the last tag, so the file must go.
  result = run({"untag", "PKT", "1:PKZ204G.EXE", "2:GONE.ZIP"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.stderr_text.find("2:GONE.ZIP is not tagged"), std::string::npos);
  EXPECT_EQ(tag_file(), "(none)");  // the door refuses an empty tag file

  // The directory given to -o has to exist already; the same command succeeds once it has been
  // created.
  result = run({"tag", "PKT", "3:TETRIS.ZIP", "-o", (dir / "out").string()});
  EXPECT_EQ(result.exit_code, 1) << "no such directory";
  std::filesystem::create_directory(dir / "out");
  result = run({"tag", "PKT", "3:TETRIS.ZIP", "-o", (dir / "out").string()});
  EXPECT_EQ(result.stdout_text, (dir / "out" / "QUIVStar.NEW").string() + "\n");
  EXPECT_EQ(quiv_test::read_file_bytes(dir / "out" / "QUIVStar.NEW"), record("TETRIS.ZIP", 3));
}

TEST_F(QuivreadCommand, RefusesWithoutTouchingTheTagFile) {
  // Starting from a real tag file lets the comparison after the loop catch a refused command that
  // removed or rewrote it.
  ASSERT_EQ(run({"tag", "PKT", "1:LIST92.ZIP"}).exit_code, 0);
  const std::string before = tag_file();
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The first case pairs a good name with a bad one, so one bad name must stop the whole command.
  // Areas 0 and 65536 are no positions at all, while 9 is a possible one that this packet lacks.
  // The 13 letters of ABCDEFGHIJKLM exceed a record's 12, which --force cannot lift.
  const Case cases[] = {
      {{"tag", "PKT", "3:TETRIS.ZIP", "1:GONE.ZIP"}, "1:GONE.ZIP: area 1 lists no such file"},
      {{"tag", "PKT", "2:LIST92.ZIP"}, "2:LIST92.ZIP: area 2 lists no such file"},
      {{"tag", "PKT", "9:LIST92.ZIP"}, "9:LIST92.ZIP: the packet has no area 9"},
      {{"tag", "PKT", "0:LIST92.ZIP"}, "not an area position: 0"},
      {{"tag", "PKT", "65536:X"}, "not an area position: 65536"},
      {{"tag", "PKT", "LIST92.ZIP"}, "not N:NAME: LIST92.ZIP"},
      {{"tag", "PKT", "1:"}, "not a file name: 1:"},
      {{"tag", "PKT", "1:\xE2\x82\xAC.ZIP"}, "not a file name"},
      {{"tag", "PKT", "--force", "1:ABCDEFGHIJKLM"}, "1:ABCDEFGHIJKLM: longer than a file name"},
      {{"tag", "PKT"}, "tag takes a PACKET and N:NAME..."},
      {{"files", "PKT", "--area", "2x"}, "not an area position: 2x"},
      {{"files", "PKT", "--area", "4"}, "the packet has no area 4"},
      {{"files", "PKT", "--newer", "2024-02-30x"}, "not a date (YYYY-MM-DD): 2024-02-30x"},
      {{"areas", "PKT", "--area", "1"}, "areas takes no --area"},
      {{"areas", "PKT", "--colour"}, "unknown option --colour"},
      {{"files", "PKT", "--area"}, "--area needs a value"},
      {{}, "name a PACKET or a command"},
  };
  for (const Case& c : cases) {
    const RunResult result = run(c.args);
    EXPECT_EQ(result.exit_code, 1) << c.message;
    EXPECT_NE(result.stderr_text.find(c.message), std::string::npos) << result.stderr_text;
    // Standard output must stay empty, since a successful tag prints the path of the file it wrote
    // there.
    EXPECT_EQ(result.stdout_text, "") << c.message;
  }
  EXPECT_EQ(tag_file(), before);
  // --force takes a name the packet does not list, as given.
  EXPECT_EQ(run({"tag", "PKT", "--force", "2:NEW.TXT"}).exit_code, 0);
  EXPECT_EQ(tag_file(), before + record("NEW.TXT", 2));
}

TEST_F(QuivreadCommand, BadPacketsExitWithTwo) {
  // Sixteen bytes are one whole 15-byte record and one byte more, hence "record 2 is cut short (1
  // of 15 bytes)" below.
  quiv_test::write_file_bytes(dir / "cut.NEW", std::string(16, 'A'));
  std::string files = quiv_test::read_file_bytes(packet / "FILES.DAT");
  // A record of FILES.DAT takes 29 bytes, so 29 is where the second one starts, and 27 is the
  // place of the area within it. Only this copy is changed; the good packet stays as it was.
  files[29 + 27] = 3;  // the second file of area 1 claims area 3
  quiv_test::write_file_bytes(dir / "bad" / "AREAS.DAT", quiv_test::read_file_bytes(packet / "AREAS.DAT"));
  quiv_test::write_file_bytes(dir / "bad" / "FILES.DAT", files);
  quiv_test::write_file_bytes(dir / "bad" / "desc.dat", quiv_test::read_file_bytes(packet / "DESC.DAT"));
  const std::string bad = (dir / "bad").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The tag case names a file whose own record is intact, yet it must fail, because the packet is
  // checked as a whole before anything is tagged.
  const Case cases[] = {
      {{"areas", bad}, bad + ": FILES.DAT record 2: belongs to area 3, but area 1 (AREAS.DAT record 3) lists it"},
      {{"tag", bad, "1:LIST92.ZIP"}, bad + ": FILES.DAT record 2:"},
      {{bad}, bad + ": FILES.DAT record 2:"},  // full screen: refused before the screen is taken
      {{"files", (dir / "none").string()}, (dir / "none").string() + ": no such file"},
      {{"tags", (dir / "cut.NEW").string()}, (dir / "cut.NEW").string() + ": record 2 is cut short (1 of 15 bytes)"},
      {{"tags", (dir / "gone.NEW").string()}, (dir / "gone.NEW").string() + ": no such file"},
  };
  for (const Case& c : cases) {
    const RunResult result = run(c.args);
    // Exit code 2 means that the packet or tag file could not be read, as against 1 for a command
    // line that is refused.
    EXPECT_EQ(result.exit_code, 2) << c.message;
    // Searching backwards from position 0 can match only at the start, so the message must come
    // first on standard error, with no other output before it.
    EXPECT_EQ(result.stderr_text.rfind("quivread: " + c.message, 0), 0u) << result.stderr_text;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "bad" / "QUIVStar.NEW"));
}

TEST_F(QuivreadCommand, HelpAndVersion) {
  RunResult result = run({"--help"});
  EXPECT_EQ(result.exit_code, 0);
  // Only the beginning is compared here and for the version below, so the rest of the help and the
  // version number can change without breaking the test.
  EXPECT_EQ(result.stdout_text.rfind("Usage: quivread PACKET | DIR\n", 0), 0u);
  result = run({"--version"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stdout_text.rfind("quivread ", 0), 0u);
}

}  // namespace
