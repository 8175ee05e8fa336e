// quivdoor-areas on a tree of directories with zips made by 7-Zip, then the
// built door on the areas it wrote: the packet's descriptions are the
// archives' FILE_ID.DIZ texts. A second run after one upload touches that
// area only.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "machine/dos/short_name.h"
#include "tests/e2e/caller_peer.h"
#include "tests/support/area_tree.h"
#include "tests/support/door_process.h"
#include "tests/support/expected_packet.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using quiv_test::read_file_bytes;
using quiv_test::write_file_bytes;

constexpr int kPackTimeoutMs = 60000;

// The file's local modification date packed as DOS keeps it: years since 1980 from bit 9, the
// month from bit 5, the day below. 1 June 2026 gives 46 << 9 | 6 << 5 | 1 = 23745. tm_year counts
// from 1900 and tm_mon from 0, hence the corrections.
std::uint16_t DosDate(const fs::path& file) {
  const time_t seconds = areas_test::Mtime(file).tv_sec;
  std::tm local{};
  localtime_r(&seconds, &local);
  return static_cast<std::uint16_t>((local.tm_year + 1900 - 1980) << 9 | (local.tm_mon + 1) << 5 |
                                    local.tm_mday);
}

// A sample BBS stripped of its areas: no area specs, no CONFIG.RA and no FILES.RA, so the tool has
// to create both files itself. Each test writes areas.lst into the root before it calls RunTool.
class AreasE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sample_bbs::SampleOptions options;
    options.areas = std::vector<sample_bbs::AreaSpec>{};
    options.write_config_ra = false;
    bbs = sample_bbs::WriteSampleBbs(root.path() / "bbs", options);
    fs::remove(bbs.host("C:\\RA\\FILES.RA"));
  }

  quiv_test::RunResult RunTool() {
    const fs::path list = root.path() / "areas.lst";
    return quiv_test::run_door({"--log", "C:\\RA\\RA*N.LOG", list.string(), "C:\\RA"},
                               bbs.environment, {}, quiv_test::kDefaultTimeoutMs, {},
                               QUIV_AREAS_BINARY);
  }

  quiv_test::TempDir root{"areas-e2e"};
  sample_bbs::SampleBbs bbs;
};

TEST_F(AreasE2eTest, PacketCarriesTheArchivesDescriptionsAndASecondRunRedoesOneArea) {
  // Two areas on drive C:, one by its host path.
  const fs::path utils = bbs.host("C:\\") / "files" / "utils";
  const fs::path games = bbs.host("C:\\") / "files" / "games";
  const fs::path docs = root.path() / "docs";
  for (const auto& dir : {utils, games, docs}) fs::create_directories(dir);
  areas_test::MakeZip(utils / "ZIPTOOL.ZIP", "ZipTool 2.1 - packs files\r\nFreeware\r\n");
  areas_test::MakeZip(utils / "edit.zip", "Full screen editor\r\n");
  areas_test::MakeZip(games / "CHESS.ZIP", "Chess for two\r\n\xC9\xCD\xBB CP437 frame\r\n");
  // Neither a real archive nor a DOS name: the area must still list it, with its long name
  // standing in for the missing description.
  write_file_bytes(games / "a long file name.zip", "not for DOS");
  write_file_bytes(docs / "README.TXT", "read me");
  // The entry is in lower case and the file in upper case, so the description is found only if
  // case is ignored.
  write_file_bytes(docs / "DESCRIPT.ION", "readme.txt How to use the BBS\r\n");
  ASSERT_LT(docs.string().size(), 40u);
  // The DOS paths differ in case from the directories made above, and the tool must find them all
  // the same. The order of the lines gives the area numbers used below: 1, 2 and 3.
  write_file_bytes(root.path() / "areas.lst",
                   "; Star Base BBS file areas\n"
                   "Utilities = C:\\FILES\\UTILS\n"
                   "Games = C:\\files\\games, 0, 10\n"
                   "Documents = " + docs.string() + "\n");

  const quiv_test::RunResult first = RunTool();
  ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
  EXPECT_EQ(first.stderr_text, "");
  EXPECT_EQ(first.stdout_text,
            "Utilities: FILES.BBS written (2 files)\n"
            "Games: FILES.BBS written (2 files)\n"
            "Documents: FILES.BBS written (1 file)\n"
            "FILES.RA: written (3 areas)\n"
            "CONFIG.RA: written\n");

  quiv_test::DoorOptions door_options;
  door_options.args = bbs.door_args;
  door_options.env = bbs.environment;
  door_options.cwd = bbs.cwd;
  auto door = std::make_unique<quiv_test::DoorProcess>(door_options);
  ASSERT_TRUE(door->wait_caller_text("]uit QUIV Door")) << door->caller_screen().dump();
  door->send_caller("D");
  ASSERT_TRUE(door->wait_caller_text(" Days to scan back:")) << door->caller_screen().dump();
  door->send_caller("\r");
  // The packet is built before this prompt appears, hence the longer timeout.
  ASSERT_TRUE(door->wait_caller_text("] to cancel.", kPackTimeoutMs)) << door->caller_screen().dump();
  // The caller takes the packet home with rz.
  const fs::path caller_dir = root.path() / "caller";
  fs::create_directories(caller_dir);
  door->send_caller("\r");
  ASSERT_EQ(quiv_test::RunOnCallerLine(*door, {"rz", "-q", "-y"}, caller_dir), 0) << door->stderr_text();
  std::optional<fs::path> received;
  // The directory also holds peer.err, which RunOnCallerLine creates there, so the packet is
  // picked out by the start of its name; its extension is left open.
  for (const auto& file : fs::directory_iterator(caller_dir)) {
    if (file.path().filename().string().starts_with("QUIVStar.")) received = file.path();
  }
  ASSERT_TRUE(received.has_value());
  std::string output;
  ASSERT_TRUE(quiv_test::UnpackPacket(*received, caller_dir / "unpacked", &output)) << output;
  const quiv_test::PacketFiles packet = quiv_test::ReadPacketFiles(caller_dir / "unpacked");
  door->hang_up();
  EXPECT_EQ(door->wait_exit(), 0);

  // Size and date are read from the file on disk, so the expected entry follows whatever MakeZip
  // produced; only the description lines are given by hand.
  const auto entry = [](const fs::path& file, int area, std::vector<std::string> lines) {
    return quiv_test::ExpectedEntry{quiv_test::DosReportedName(file.filename().string()),
                                    static_cast<std::uint32_t>(fs::file_size(file)),
                                    DosDate(file), area, std::move(lines), true};
  };
  // The long name by its short name, the real one in its description.
  quiv_test::ExpectedEntry long_name = entry(games / "a long file name.zip", 2, {"a long file name.zip"});
  // entry() has filled in the name as for an ordinary file; this one is reported by its mangled
  // short name, so it is replaced.
  long_name.name = machine::dos_mangled_name("a long file name.zip");
  // Within an area the files are expected by name with case ignored: edit.zip comes before
  // ZIPTOOL.ZIP, although a plain byte comparison would put the capital Z first.
  const quiv_test::ExpectedPacket expected{
      "John Caller",
      quiv_test::HeldBbsName("Star Base BBS"),
      {{"Utilities", true, true}, {"Games", true, true}, {"Documents", true, true}},
      {entry(utils / "edit.zip", 1, {"Full screen editor"}),
       entry(utils / "ZIPTOOL.ZIP", 1, {"ZipTool 2.1 - packs files", "Freeware"}),
       long_name,
       entry(games / "CHESS.ZIP", 2, {"Chess for two", "\xC9\xCD\xBB CP437 frame"}),
       entry(docs / "README.TXT", 3, {"How to use the BBS"})}};
  EXPECT_EQ(quiv_test::DescribePacketDifferences(quiv_test::LayOutPacket(expected), packet), "");
  // The door logged the call in the log that the new CONFIG.RA names.
  EXPECT_TRUE(fs::exists(bbs.log_file()));

  // An upload to Games; the second run rewrites that area's list alone.
  const quiv_test::DirSnapshot before = quiv_test::snapshot_directory(root.path());
  const timespec utils_list = areas_test::Mtime(utils / "FILES.BBS");
  areas_test::MakeZip(games / "GO.ZIP", "Go, the board game\r\n");
  const quiv_test::RunResult second = RunTool();
  ASSERT_EQ(second.exit_code, 0) << second.stderr_text;
  // FILES.BBS now lies in each directory and is not counted as a file: Utilities still has 2.
  // Games goes from 2 to 3, yet FILES.RA stays as it was.
  EXPECT_EQ(second.stdout_text,
            "Utilities: unchanged (2 files)\n"
            "Games: FILES.BBS written (3 files)\n"
            "Documents: unchanged (1 file)\n"
            "FILES.RA: unchanged (3 areas)\n");
  EXPECT_EQ(quiv_test::describe_changes(before, quiv_test::snapshot_directory(root.path()),
                                        {"bbs/c/files/games/FILES.BBS", "bbs/c/files/games/GO.ZIP"}),
            "");
  // Names are padded to 12 columns and followed by a space; a further description line has 12
  // spaces and then a plus sign. The CP437 bytes arrive unchanged.
  EXPECT_EQ(read_file_bytes(games / "FILES.BBS"),
            long_name.name + " a long file name.zip\r\n"
            "CHESS.ZIP    Chess for two\r\n"
            "            +\xC9\xCD\xBB CP437 frame\r\n"
            "GO.ZIP       Go, the board game\r\n");
  // The nanoseconds show a rewrite even when it falls within the same second as the first run.
  EXPECT_EQ(areas_test::Mtime(utils / "FILES.BBS").tv_nsec, utils_list.tv_nsec);
}

// The first line is good and only the second lacks its equals sign, so this also shows that the
// whole list is checked before any area is written. The message counts lines from 1.
TEST_F(AreasE2eTest, ABadListWritesNothing) {
  write_file_bytes(root.path() / "areas.lst", "Good = C:\\FILES\nno equals sign here\n");
  const quiv_test::DirSnapshot before = quiv_test::snapshot_directory(root.path());
  const quiv_test::RunResult run = RunTool();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.stderr_text.find("areas.lst:2: no \"=\""), std::string::npos) << run.stderr_text;
  EXPECT_EQ(quiv_test::describe_changes(before, quiv_test::snapshot_directory(root.path())), "");
}

TEST_F(AreasE2eTest, AnAreaThatCannotBeWrittenSpoilsNoOther) {
  const fs::path good = bbs.host("C:\\") / "files" / "good";
  const fs::path bad = bbs.host("C:\\") / "files" / "bad";
  fs::create_directories(good);
  fs::create_directories(bad / "FILES.BBS");  // a directory where the list goes
  write_file_bytes(good / "A.TXT", "a");
  write_file_bytes(bad / "B.TXT", "b");
  // The failing area comes first, so the good one is written only if the run carries on after the
  // failure.
  write_file_bytes(root.path() / "areas.lst", "Bad = C:\\FILES\\BAD\nGood = C:\\FILES\\GOOD\n");
  const quiv_test::RunResult run = RunTool();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.stderr_text.find("quivdoor-areas: Bad: "), std::string::npos) << run.stderr_text;
  EXPECT_NE(run.stdout_text.find("Bad: not updated\nGood: FILES.BBS written (1 file)\n"), std::string::npos)
      << run.stdout_text;
  EXPECT_EQ(read_file_bytes(good / "FILES.BBS"), "A.TXT\r\n");
  // Both areas have their 168-byte record, 336 bytes in all: the failed area keeps its place, and
  // the number of the one after it does not shift.
  EXPECT_EQ(fs::file_size(bbs.host("C:\\RA\\FILES.RA")), 2u * 168);
  // Nothing of the attempt is left in the bad area.
  EXPECT_EQ(std::distance(fs::directory_iterator(bad), fs::directory_iterator()), 2);
}

}  // namespace

namespace {

// Names from the disk reach the sysop's terminal with their control bytes
// written out, not sent, and FILES.BBS without them: a file whose name
// holds a terminal's title sequence, an area whose missing directory holds
// a clear-screen sequence.
TEST_F(AreasE2eTest, NamesWithControlBytesArePrintedEscaped) {
  const fs::path area = root.path() / "area";
  fs::create_directories(area);
  write_file_bytes(area / "x\x1b]0;owned\x07.txt", "x");
  write_file_bytes(root.path() / "areas.lst", "Area = " + area.string() +
                                                  "\nGone = " + root.path().string() + "/no\x1b[2J\n");
  const quiv_test::RunResult run = RunTool();
  EXPECT_EQ(run.stderr_text.find('\x1b'), std::string::npos) << run.stderr_text;
  // The escape byte appears as the four characters \x1B, so the sysop can still see which path was
  // meant.
  EXPECT_NE(run.stderr_text.find("/no\\x1B[2J"), std::string::npos) << run.stderr_text;
  // The file is listed by its short name, its real name in CP437 without the
  // control bytes.
  const std::string list = read_file_bytes(area / "FILES.BBS");
  // Only the ESC and BEL bytes are dropped; the printable rest of the sequence, ]0;owned, stays in
  // the name.
  EXPECT_EQ(list, machine::dos_mangled_name("x\x1b]0;owned\x07.txt") + " x]0;owned.txt\r\n");
}

}  // namespace
