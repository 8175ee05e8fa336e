// The tag file beside a packet, on the full screen and the command line: an
// earlier packet's tags are not taken unasked, another BBS's never mix with
// this one's, and a tag file that cannot go beside the packet goes elsewhere.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/door_process.h"
#include "tests/support/file_times.h"
#include "tests/support/small_packet.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_archive.h"
#include "tests/support/utf8_terminal.h"

namespace {

class TagGuards : public ::testing::Test {
 protected:
  void SetUp() override {
    quiv_test::WriteSmallPacket(packet);
    quiv_test::set_local_mtime(packet / "AREAS.DAT", 2024, 3, 5, 12, 0, 0);
  }
  std::map<std::string, std::string> env() {
    return {{"XDG_STATE_HOME", (dir / "state").string()}, {"HOME", (dir / "home").string()}};
  }
  void Open(const std::filesystem::path& which, std::string_view first_shows = "?:help") {
    quiv_test::DoorOptions options;
    options.program = quiv_test::ReaderBinary();
    options.args = {which.string()};
    options.env = env();
    terminal.reset();
    terminal = std::make_unique<quiv_test::Utf8Terminal>(options, 24, 80);
    ASSERT_TRUE(terminal->wait_for(first_shows)) << dump();
  }
  quiv_test::RunResult Command(std::vector<std::string> args) {
    return quiv_test::run_door(args, env(), {}, quiv_test::kDefaultTimeoutMs, {}, quiv_test::ReaderBinary());
  }
  std::string dump() { return terminal->screen().dump(); }
  bool WaitFor(std::string_view text) { return terminal->wait_for(text); }
  void Quit() {
    terminal->type("Q");
    if (WaitFor("Write them now?")) terminal->type("n");
    EXPECT_EQ(terminal->process().wait_exit(), 0);
  }

  quiv_test::TempDir dir{"tag-guards"};
  std::filesystem::path packet = dir / "pkt";
  std::unique_ptr<quiv_test::Utf8Terminal> terminal;
};

TEST_F(TagGuards, ANewerPacketStartsWithoutTheLastOnesTags) {
  Open(packet);
  terminal->type("\r \x1b" "w");  // LIST92.ZIP tagged and written
  ASSERT_TRUE(WaitFor("(1 file).")) << dump();
  Quit();

  // The next call's packet arrives in the same place, made later.
  quiv_test::set_local_mtime(packet / "AREAS.DAT", 2024, 3, 12, 12, 0, 0);
  Open(packet);
  ASSERT_TRUE(WaitFor("QUIVStar.NEW holds 1 tag of another packet of this BBS; R takes them back.")) << dump();
  EXPECT_TRUE(terminal->row(1).ends_with("Tags: 0")) << dump();
  terminal->type("R");
  ASSERT_TRUE(WaitFor("1 tag taken back.")) << dump();
  EXPECT_TRUE(terminal->row(1).ends_with("Tags: 1 (not written) 60K ~0:19")) << dump();
  Quit();
}

// The packet zipped into `download`, its AREAS.DAT dated `day` of March 2024.
std::filesystem::path Zipped(const quiv_test::ExpectedPacket& packet, const std::filesystem::path& download,
                             const std::string& name) {
  const quiv_test::PacketFiles files = quiv_test::LayOutPacket(packet);
  std::filesystem::create_directories(download);
  const auto path = download / name;
  quiv_test::WriteArchive(path, "zip", "none",
                          {{"AREAS.DAT", files.areas_dat}, {"FILES.DAT", files.files_dat}, {"DESC.DAT", files.desc_dat}});
  return path;
}

TEST_F(TagGuards, ABbsNamedAlikeNeverMixesItsTags) {
  // Two BBSes whose tag files the door names alike, QUIVStar.NEW.
  const auto download = dir / "download";
  const auto base = Zipped(quiv_test::SmallPacket(), download, "QUIVStar.MO1");
  quiv_test::ExpectedPacket trek_packet = quiv_test::SmallPacket();
  trek_packet.bbs_name = "Star-Trek-BBS";
  const auto trek = Zipped(trek_packet, download, "QUIVStar.TU1");
  ASSERT_EQ(Command({"tag", base.string(), "1:LIST92.ZIP"}).exit_code, 0);

  Open(trek);
  ASSERT_TRUE(WaitFor("QUIVStar.NEW holds Star-Base-BBS's tags: not taken; w replaces them."))
      << dump();
  EXPECT_TRUE(terminal->row(1).ends_with("Tags: 0")) << dump();
  Quit();

  const auto tagged = Command({"tag", trek.string(), "3:TETRIS.ZIP"});
  EXPECT_EQ(tagged.exit_code, 0);
  EXPECT_EQ(tagged.stderr_text, "quivread: " + (download / "QUIVStar.NEW").string() +
                                    " held the tags of Star-Base-BBS; it now holds this packet's only\n");
  EXPECT_EQ(quiv_test::read_file_bytes(download / "QUIVStar.NEW"), std::string("\x0ATETRIS.ZIP\0\0\x03\x00", 15));
}

TEST_F(TagGuards, ATagFileThatCannotGoBesideThePacketGoesElsewhere) {
  const auto download = dir / "download";
  const auto zipped = Zipped(quiv_test::SmallPacket(), download, "QUIVStar.MO1");
  // What no one can replace, root included: a directory in the tag file's place.
  std::filesystem::create_directories(download / "QUIVStar.NEW");
  std::filesystem::create_directories(dir / "home");
  Open(zipped);
  terminal->type("\r w");
  ASSERT_TRUE(WaitFor("The tag file cannot go there. Write it to: " + (dir / "home").string())) << dump();
  terminal->type("\r");
  ASSERT_TRUE(WaitFor("Wrote " + (dir / "home" / "QUIVStar.NEW").string() + " (1 file).")) << dump();
  EXPECT_EQ(quiv_test::read_file_bytes(dir / "home" / "QUIVStar.NEW"),
            std::string("\x0ALIST92.ZIP\0\0\x01\x00", 15));
  Quit();
}

}  // namespace

namespace {

// `quivread DIR`: the packets in a download directory, newest first.
TEST_F(TagGuards, ADirectoryOfPacketsListsThemToOpen) {
  const auto download = dir / "download";
  Zipped(quiv_test::SmallPacket(), download, "QUIVStar.MO1");
  quiv_test::ExpectedPacket trek = quiv_test::SmallPacket();
  trek.bbs_name = "Star-Trek-BBS";
  const auto newer = Zipped(trek, download, "QUIVStar.TU1");
  quiv_test::write_file_bytes(download / "README.TXT", "no packet\n");
  // The zip's member times decide; make the Trek packet the newer one.
  quiv_test::WriteArchive(newer, "zip", "none",
                          {{"AREAS.DAT", quiv_test::LayOutPacket(trek).areas_dat},
                           {"FILES.DAT", quiv_test::LayOutPacket(trek).files_dat},
                           {"DESC.DAT", quiv_test::LayOutPacket(trek).desc_dat}},
                          2000000000);
  Open(download, " Packets in " + download.string());
  EXPECT_EQ(terminal->row(3).rfind("  QUIVStar.TU1      Star-Trek-BBS", 0), 0u) << dump();
  EXPECT_EQ(terminal->row(4).rfind("  QUIVStar.MO1      Star-Base-BBS", 0), 0u) << dump();
  EXPECT_EQ(terminal->row(5), "") << "README.TXT is no packet";
  terminal->type("j\r");
  ASSERT_TRUE(WaitFor(" Star-Base-BBS | Areas")) << dump();
  terminal->type("q");  // back to the list, the bar where it was
  ASSERT_TRUE(WaitFor(" Packets in ")) << dump();
  EXPECT_TRUE(terminal->screen().cell(4, 3).reverse) << dump();
  terminal->type("q");
  EXPECT_EQ(terminal->process().wait_exit(), 0);
}

}  // namespace

namespace {

// Files not in the caller's previous packet of the BBS are marked "+", also
// when the newer packet is opened again.
TEST_F(TagGuards, FilesNewSinceThePreviousPacketAreMarked) {
  Open(packet);
  terminal->type("G\r");
  ASSERT_TRUE(WaitFor("| Area 3: Games")) << dump();
  EXPECT_EQ(terminal->row(3).rfind("  TETRIS.ZIP", 0), 0u) << "the first packet: nothing to compare with";
  Quit();

  quiv_test::ExpectedPacket next = quiv_test::SmallPacket();
  next.entries.push_back({"NEWGAME.ZIP", 100, (44 << 9) | (3 << 5) | 12, 3, {"Brand new"}});
  const quiv_test::PacketFiles files = quiv_test::LayOutPacket(next);
  quiv_test::write_file_bytes(packet / "AREAS.DAT", files.areas_dat);
  quiv_test::write_file_bytes(packet / "FILES.DAT", files.files_dat);
  quiv_test::write_file_bytes(packet / "DESC.DAT", files.desc_dat);
  quiv_test::set_local_mtime(packet / "AREAS.DAT", 2024, 3, 12, 12, 0, 0);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Open(packet);
    // Opened again, the packet is where it was left: in the area.
    if (run == 0) terminal->type("G\r");
    ASSERT_TRUE(WaitFor("| Area 3: Games")) << dump();
    EXPECT_EQ(terminal->row(3).rfind("  TETRIS.ZIP", 0), 0u) << dump();
    EXPECT_EQ(terminal->row(4).rfind(" +NEWGAME.ZIP", 0), 0u) << dump();
    Quit();
  }
  // The command line's JSON says the same.
  const auto listed = Command({"files", "--json", packet.string(), "--area", "3"});
  ASSERT_EQ(listed.exit_code, 0) << listed.stderr_text;
  EXPECT_NE(listed.stdout_text.find("\"name\":\"TETRIS.ZIP\",\"size\":900,\"date\":\"2024-03-06\",\"tagged\":false,\"new\":false"),
            std::string::npos) << listed.stdout_text;
  EXPECT_NE(listed.stdout_text.find("\"name\":\"NEWGAME.ZIP\",\"size\":100,\"date\":\"2024-03-12\",\"tagged\":false,\"new\":true"),
            std::string::npos) << listed.stdout_text;
}

}  // namespace

namespace {

TEST_F(TagGuards, APacketOpensWhereItWasLeft) {
  Open(packet);
  terminal->type("\rj");
  ASSERT_TRUE(WaitFor(" 2/2  Tags: 0")) << dump();
  Quit();
  Open(packet);
  EXPECT_NE(terminal->row(1).find("| Area 1: Utilities"), std::string::npos) << dump();
  EXPECT_TRUE(terminal->row(1).ends_with(" 2/2  Tags: 0")) << dump();
  terminal->type("q");
  ASSERT_TRUE(WaitFor(" 1/3  Tags: 0")) << dump();  // the areas' bar where it was
  Quit();
}

}  // namespace
