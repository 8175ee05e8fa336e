/*
 * Checks the direct sending of tagged files in its two steps: the tag file is first turned into a
 * list of files the caller may have, then that list is shown, confirmed and handed to the sender.
 * The first step drops what cannot be sent and leaves the tag file in place; the second reads keys
 * from line and console, which must be queued before the call. Shell commands stand in for the
 * sender, and their output or absence shows what ran. The last test covers splitting paths into
 * batches by argument room.
 */
#include "transfer/send_tagged.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/transfer/tag_test_data.h"
#include "tests/transfer/transfer_fixture.h"

namespace {

using quiv_test::read_file_bytes;
using quiv_test::write_file_bytes;
using transfer_test::MakeTagRecord;
namespace fs = std::filesystem;

constexpr const char* kTagFile = "QUIVStar.NEW";

class SendTaggedTest : public ::testing::Test, public transfer_test::DoorWorld {
 protected:
  SendTaggedTest() {
    // The caller's level is 50: LOW (10) and EQUAL (50) may be had, HIGH (100) not.
    write_file_bytes(host("c/FILES/LOW/A.ZIP"), std::string(100, 'a'));
    // Stored in lower case on purpose: a tag for C.ZIP has to find it, and the sender must get the
    // name as it is on disk.
    write_file_bytes(host("c/FILES/EQUAL/c.zip"), std::string(250, 'c'));
    write_file_bytes(host("c/FILES/HIGH/B.ZIP"), std::string(10, 'b'));
    fs::create_directories(host("c/FILES/IT'S ME"));
    write_file_bytes(host("c/FILES/IT'S ME/Q.TXT"), "quoted");
    // This becomes area 4, after LOW, EQUAL and HIGH. Level 0 opens it to the caller, and the
    // blank and apostrophe in its path put the shell quoting to the test.
    state->areas.push_back(transfer_test::MakeArea("C:\\FILES\\IT'S ME\\", 0));
  }
  void WriteTagFile(const std::vector<transfer::TagRecord>& records) {
    write_file_bytes(call_dir() / kTagFile, transfer_test::TagFileBytes(records));
  }
};

// Nine tags leave two files. Area numbers count from 1 and the table ends at 4 here, so both 0 and
// 5 name no area. The duplicate is recognised although its case differs.
TEST_F(SendTaggedTest, OffersWhatTheTagListWouldListOnce) {
  WriteTagFile({
      MakeTagRecord("A.ZIP", 1),
      MakeTagRecord("B.ZIP", 3),          // above the caller's download level
      MakeTagRecord("C.ZIP", 2),          // on disk in lower case
      MakeTagRecord("a.zip", 1),          // the same file again
      MakeTagRecord("GONE.ZIP", 1),       // not on disk
      MakeTagRecord("A.ZIP", 0),          // no such area
      MakeTagRecord("A.ZIP", 5),
      MakeTagRecord("..\\HIGH\\B.ZIP", 1),  // leaves its area
      MakeTagRecord("*.ZIP", 1),
  });
  const std::vector<transfer::TaggedFile> files = transfer::TaggedFilesToSend(*state, kTagFile);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "A.ZIP");
  EXPECT_EQ(files[0].size, 100u);
  EXPECT_EQ(files[0].dos_path, "C:\\FILES\\LOW\\A.ZIP");
  // The name follows the tag, the size comes from the file on disk.
  EXPECT_EQ(files[1].name, "C.ZIP");
  EXPECT_EQ(files[1].size, 250u);
  // The tag file itself is left for the tag list.
  EXPECT_TRUE(fs::exists(call_dir() / kTagFile));
}

TEST_F(SendTaggedTest, EnterSendsOneBatchEscSkips) {
  // The sender's arguments as the shell hands them over, one a line.
  state->config.dl_com = "printf '%s\\n' $1 $2 > args.txt";
  // The areas are out of order so that the checks below show the files keeping the order of the
  // tags.
  WriteTagFile({MakeTagRecord("A.ZIP", 1), MakeTagRecord("Q.TXT", 4), MakeTagRecord("C.ZIP", 2)});
  const auto files = transfer::TaggedFilesToSend(*state, kTagFile);
  ASSERT_EQ(files.size(), 3u);

  struct Case {
    const char* label;
    std::string caller_key;
    std::vector<std::string> local_keys;  // after the type-ahead is thrown away
    bool sent;
  };
  const Case cases[] = {
      {"Enter from the caller", "\r", {}, true},
      {"other keys wait, then ESC", "", {"X", "Q", " ", "\x1b"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Both rows use the same world. An args.txt or a log left by the row that sends would make the
    // cancelled one look as if it had sent too.
    fs::remove(host("work/args.txt"));
    fs::remove(host("c/RA/RA1.LOG"));
    line->push_input(c.caller_key);
    console->key("T");  // type-ahead, thrown away
    // This pause ends the type-ahead, so "T" is thrown away and the keys after it answer the
    // prompt.
    console->nothing();
    for (const std::string& key : c.local_keys) console->key(key);
    EXPECT_EQ(transfer::SendTaggedFiles(*state, files), door::Flow::kMainMenu);
    EXPECT_EQ(screen_text(2, 1, 13), "Tagged files:");
    EXPECT_EQ(screen_text(4, 1, 20), "A.ZIP         100   ");
    EXPECT_EQ(screen_text(5, 1, 20), "Q.TXT         6     ");
    EXPECT_EQ(screen_text(6, 1, 20), "C.ZIP         250   ");
    EXPECT_EQ(screen_text(8, 1, 29), "Total: 3 files, 356 bytes    ");
    if (c.sent) {
      // Port first, then one line per file: the path with a blank and an apostrophe arrives as a
      // single argument. The redirect overwrites args.txt each time, so finding all three paths
      // also proves that the sender ran once.
      EXPECT_EQ(read_file_bytes(host("work/args.txt")),
                "1\n" + host("c/FILES/LOW/A.ZIP").string() + "\n" +
                    host("c/FILES/IT'S ME/Q.TXT").string() + "\n" +
                    host("c/FILES/EQUAL/c.zip").string() + "\n");
      EXPECT_NE(log_text().find("Ann Tagger D/Led 3 tagged files: 356 bytes\r\n"), std::string::npos)
          << log_text();
    } else {
      EXPECT_FALSE(fs::exists(host("work/args.txt")));
      EXPECT_EQ(log_text(), "");
    }
    EXPECT_EQ(line->pending_input(), 0u);
    EXPECT_EQ(console->steps_left(), 0u);
  }
}

// A sender that fails sent nothing: the log says so, as for the packet.
TEST_F(SendTaggedTest, AFailedSenderIsLoggedAsFailed) {
  // The command "false" ignores its arguments and exits with status 1.
  state->config.dl_com = "false $1 $2";
  WriteTagFile({MakeTagRecord("A.ZIP", 1), MakeTagRecord("a.zip", 1)});
  const auto files = transfer::TaggedFilesToSend(*state, kTagFile);
  ASSERT_EQ(files.size(), 1u);  // the same file in another case goes once
  line->push_input("\r");
  EXPECT_EQ(transfer::SendTaggedFiles(*state, files), door::Flow::kMainMenu);
  EXPECT_NE(log_text().find("Ann Tagger D/L failed: 1 tagged files: 100 bytes (exit status 1)\r\n"),
            std::string::npos)
      << log_text();
  EXPECT_EQ(log_text().find("D/Led"), std::string::npos);
}

TEST_F(SendTaggedTest, LostCarrierEndsTheCallAndNothingToSendSaysSo) {
  state->config.dl_com = "touch ran";
  // The only tag lies in HIGH, above the caller's level, so the list is empty and the message
  // takes the place of the prompt.
  WriteTagFile({MakeTagRecord("B.ZIP", 3)});
  const auto none = transfer::TaggedFilesToSend(*state, kTagFile);
  EXPECT_TRUE(none.empty());
  cut_pause();
  EXPECT_EQ(transfer::SendTaggedFiles(*state, none), door::Flow::kMainMenu);
  EXPECT_EQ(screen_text(7, 1, static_cast<int>(transfer::kNothingToSend.size())), transfer::kNothingToSend);

  WriteTagFile({MakeTagRecord("A.ZIP", 1)});
  line->drop_carrier();
  // The sender would leave a file named "ran". A lost carrier ends the door here, whereas the
  // packet download returns to the main menu.
  EXPECT_EQ(transfer::SendTaggedFiles(*state, transfer::TaggedFilesToSend(*state, kTagFile)),
            door::Flow::kNormalExit);
  EXPECT_FALSE(fs::exists(host("work/ran")));
}

// A long list keeps the prompt on the screen: the rest is counted.
TEST_F(SendTaggedTest, AListLongerThanTheScreenIsCounted) {
  // Thirteen names fill rows 4 to 16, F0 to F12, and row 17 counts the other 20 - 13 = 7. The
  // total still covers all 20. The made-up paths will do because ESC ends the call before sending.
  std::vector<transfer::TaggedFile> files;
  for (int i = 0; i < 20; ++i) files.push_back({"F" + std::to_string(i) + ".ZIP", 1, "C:\\X"});
  line->push_input("\x1b");
  transfer::SendTaggedFiles(*state, files);
  EXPECT_EQ(screen_text(16, 1, 6), "F12.ZI");
  EXPECT_EQ(screen_text(17, 1, 15), "... and 7 more ");
  EXPECT_EQ(screen_text(19, 1, 27), "Total: 20 files, 20 bytes  ");
  EXPECT_EQ(screen_text(22, 1, 7), "Press [");
}

}  // namespace

namespace {

// Each argument costs its length, a NUL and a pointer.
TEST(ArgumentBatches, CutsWhereTheRoomEnds) {
  // With 8-byte pointers this is 3 + 1 + 8 = 12. The second row then has room for 30 bytes: two
  // paths take 24 and a third would need 36.
  const std::size_t each = 3 + 1 + sizeof(char*);
  const std::vector<std::string> paths = {"aaa", "bbb", "ccc", "ddd", "eee"};
  struct Case {
    const char* label;
    std::size_t room;
    std::vector<std::size_t> sizes;
  };
  const Case cases[] = {
      {"all fit", 5 * each, {5}},
      {"two a batch", 2 * each + each / 2, {2, 2, 1}},
      {"one a batch", each, {1, 1, 1, 1, 1}},
      {"none fits alone: each goes by itself", 1, {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto batches = transfer::ArgumentBatches(paths, c.room);
    std::vector<std::size_t> sizes;
    std::vector<std::string> joined;
    // Sizes alone would not notice a lost, repeated or reordered path, so the batches are also
    // joined again and compared with the input. A path too long for the room still goes out, in a
    // batch of its own.
    for (const auto& batch : batches) {
      sizes.push_back(batch.size());
      joined.insert(joined.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(joined, paths);
  }
  // No paths means no batch at all, not one empty batch that would start a sender with nothing to
  // send.
  EXPECT_TRUE(transfer::ArgumentBatches({}, 100).empty());
}

}  // namespace
