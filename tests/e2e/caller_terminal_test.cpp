// A whole call by hand, the way the demo's caller makes it: `sample_bbs
// caller` shows the door on a UTF-8 terminal, answers the door's sender with
// rz, opens the packet in quivread (tagging there with keys), and answers the
// door's receiver at U with sz of the tag file. The BBS then offers exactly
// the files tagged.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_terminal.h"
#include "tools/sample_bbs/sample_bbs.h"
#include "tools/sample_bbs/tag_list_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPackTimeoutMs = 60000;

TEST(CallerTerminal, ReceivesTagsAndSendsBackByItself) {
  quiv_test::TempDir root{"caller-terminal"};
  const auto bbs = sample_bbs::WriteSampleBbs(root / "bbs");
  const fs::path received = root / "received";
  quiv_test::DoorOptions options;
  options.program = QUIV_SAMPLE_BINARY;
  options.args = {"caller", "--receive", received.string(), "--reader", quiv_test::ReaderBinary(), "--",
                  quiv_test::DoorBinary()};
  options.args.insert(options.args.end(), bbs.door_args.begin(), bbs.door_args.end());
  options.env = bbs.environment;
  options.env["QUIV_COM1"] = "stdio";
  options.env["QUIV_CONSOLE"] = "none";
  options.env["XDG_STATE_HOME"] = (root / "state").string();
  options.cwd = bbs.cwd;
  quiv_test::Utf8Terminal terminal(options, 25, 80);
  auto dump = [&] { return terminal.screen().dump(); };

  ASSERT_TRUE(terminal.wait_for("]pload a tag-file")) << dump();
  terminal.type("D");
  ASSERT_TRUE(terminal.wait_for("Days to scan back:")) << dump();
  terminal.type("\r");
  ASSERT_TRUE(terminal.wait_for("] to cancel.", kPackTimeoutMs)) << dump();
  terminal.type("\r");

  // rz has the packet; the reader opens it on the same terminal.
  ASSERT_TRUE(terminal.wait_for("| Areas", kPackTimeoutMs)) << dump();
  terminal.type("/pkz110\r");
  ASSERT_TRUE(terminal.wait_for("| Search \"pkz110\"")) << dump();
  terminal.type(" ");
  ASSERT_TRUE(terminal.wait_for("Tags: 1")) << dump();
  terminal.press(quiv_test::Key::kEscape);
  terminal.type("/falling\r");
  ASSERT_TRUE(terminal.wait_for("| Search \"falling\"")) << dump();
  terminal.type(" w");
  ASSERT_TRUE(terminal.wait_for("(2 files).")) << dump();
  terminal.type("Q");

  // Back at the door, whose menu came after the transfer. Should the relay
  // have lost it as the transfer ended, a key the menu does not know draws it
  // again; only once it is missing, since the menu throws away type-ahead.
  if (!terminal.wait_for("]pload a tag-file", 3000)) {
    terminal.type("X");
    ASSERT_TRUE(terminal.wait_for("]pload a tag-file")) << dump();
  }
  terminal.type("U");
  ASSERT_TRUE(terminal.wait_for("Please Upload: ")) << dump();
  terminal.type("\r");
  ASSERT_TRUE(terminal.wait_for("]pload a tag-file", kPackTimeoutMs) ) << dump();
  terminal.type("Q");
  EXPECT_EQ(terminal.process().wait_exit(kPackTimeoutMs), 0) << dump();

  const auto offers = sample_bbs::ReadOffers(bbs);
  ASSERT_EQ(offers.size(), 2u) << sample_bbs::FormatOffers(offers);
  EXPECT_EQ(offers[0].file_name, "PKZ110.EXE");
  EXPECT_EQ(offers[1].file_name, "TETRIS.ZIP");
}

}  // namespace
