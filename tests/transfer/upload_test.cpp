#include "transfer/upload.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/transfer/tag_test_data.h"
#include "tests/transfer/transfer_fixture.h"

namespace {

using quiv_test::read_file_bytes;
using quiv_test::write_file_bytes;
using Outcome = transfer::UploadResult::Outcome;
namespace fs = std::filesystem;

// The receiver is a shell command that leaves the given bytes under the
// given name (none: nothing arrives) and notes that it ran and with which port.
class UploadWorld : public transfer_test::DoorWorld {
 public:
  // The bytes are taken from `records` repeated (a record naming a file).
  void receiver_leaves(const std::string& name, std::size_t bytes,
                       const transfer::TagRecord& record = transfer_test::MakeTagRecord("GAME.ZIP",
                                                                                        1)) {
    const fs::path source = host("records.bin");
    std::string repeated;
    while (repeated.size() < bytes) repeated.append(record.begin(), record.end());
    write_file_bytes(source, repeated);
    state->config.ul_com = "printf '[%s]' '$1' > ran.txt";
    if (!name.empty()) {
      state->config.ul_com +=
          "; head -c " + std::to_string(bytes) + " '" + source.string() + "' > " + name;
    }
  }
  bool ran() const { return fs::exists(call_dir() / "ran.txt"); }
  // Cuts the rejection's pause short once the receiver has run.
  void cut_pause_after_receive() {
    console->key_when([this] { return ran(); }, "X");
  }
  transfer::UploadResult upload() { return transfer::UploadTagFile(*state); }
};

TEST(UploadTagFile, JudgesTheReceivedFileByItsLength) {
  struct Case {
    const char* label;
    std::string name;  // "" : nothing arrives
    std::size_t bytes;
    bool accepted;
    transfer::TagRecord record = transfer_test::MakeTagRecord("GAME.ZIP", 1);
  };
  const Case cases[] = {
      {"three records", "QUIVStar.NEW", 45, true},
      {"three records naming no DOS file", "QUIVStar.NEW", 45, false,
       transfer_test::MakeTagRecord("\x1b[2J", 1)},
      {"three records without names", "QUIVStar.NEW", 45, false,
       transfer_test::MakeTagRecord("", 1)},
      {"one record, name in another case", "quivstar.new", 15, true},
      {"44 bytes", "QUIVStar.NEW", 44, false},
      {"empty", "QUIVStar.NEW", 0, false},
      {"nothing", "", 0, false},
      {"another name", "OTHER.NEW", 45, false},
      {"1000 records, the most", "QUIVStar.NEW", 15000, true},
      {"1001 records", "QUIVStar.NEW", 15015, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UploadWorld w;
    w.receiver_leaves(c.name, c.bytes, c.record);
    w.line->push_input("\r");
    if (!c.accepted) w.cut_pause_after_receive();
    const transfer::UploadResult result = w.upload();
    EXPECT_TRUE(w.ran());
    EXPECT_EQ(read_file_bytes(w.call_dir() / "ran.txt"), "[ 1]");
    if (c.accepted) {
      EXPECT_EQ(result.outcome, Outcome::kAccepted);
      EXPECT_EQ(result.tag_file_name, "QUIVStar.NEW");
      EXPECT_EQ(fs::file_size(w.call_dir() / c.name), c.bytes);
    } else {
      EXPECT_EQ(result.outcome, Outcome::kMainMenu);
      EXPECT_FALSE(fs::exists(w.call_dir() / "QUIVStar.NEW"));
      EXPECT_EQ(w.screen_text(7, 1, 62),
                "QUIVStar.NEW Was NOT received successfuly! Please try again...");
      EXPECT_EQ(w.machine->screen().attribute(7, 1), 0x0E);
      EXPECT_EQ(w.machine->screen().attribute(7, 13), 0x0F);
    }
  }
}

TEST(UploadTagFile, KeysAtThePrompt) {
  struct Case {
    const char* label;
    const char* caller_keys;  // nullptr: the carrier is gone
    Outcome outcome;
    bool runs;
  };
  const Case cases[] = {
      {"Enter", "\r", Outcome::kAccepted, true},
      {"space", " ", Outcome::kAccepted, true},
      {"ESC", "\x1b", Outcome::kMainMenu, false},
      {"carrier lost", nullptr, Outcome::kCarrierLost, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UploadWorld w;
    w.receiver_leaves("QUIVStar.NEW", 15);
    if (c.caller_keys == nullptr) {
      w.line->drop_carrier();
    } else {
      w.line->push_input(c.caller_keys);
    }
    EXPECT_EQ(w.upload().outcome, c.outcome);
    EXPECT_EQ(w.ran(), c.runs);
  }
}

TEST(UploadTagFile, ShowsTheNameToUploadUnder) {
  UploadWorld w;
  w.state->caller.bbs_name = "Nu";
  w.receiver_leaves("QUIVNu.NEW", 15);
  w.line->push_input("\r");
  EXPECT_EQ(w.upload().tag_file_name, "QUIVNu.NEW");
  EXPECT_EQ(w.screen_text(2, 1, 25), "Please Upload: QUIVNu.NEW");
  EXPECT_EQ(w.machine->screen().attribute(2, 16), 0x09);
  EXPECT_EQ(w.screen_text(3, 1, 39), "Press ENTER when ready, ESC to abort...");
  EXPECT_EQ(w.screen_text(5, 1, 48), "Press CTRL-X several times to cancel the Upload!");
  EXPECT_EQ(w.screen_text(24, 1, 10), "Ann Tagger");
  EXPECT_NE(
      w.line->output.find("\x1b[2;1H\x1b[1;37;40mPlease Upload: \x1b[2;16H\x1b[1;34;40mQUIVNu.NEW"),
      std::string::npos);
}

TEST(UploadTagFile, OldTagFilesInAnyCaseAreNotTakenForANewUpload) {
  UploadWorld w;
  for (const char* name : {"QUIVStar.NEW", "quivstar.new", "QUIVSTAR.NEW"}) {
    write_file_bytes(w.call_dir() / name, std::string(45, 'o'));  // left by calls that broke off
  }
  w.receiver_leaves("", 0);
  w.line->push_input("\r");
  w.cut_pause_after_receive();
  EXPECT_EQ(w.upload().outcome, Outcome::kMainMenu);
  for (const auto& entry : fs::directory_iterator(w.call_dir())) {
    EXPECT_NE(entry.path().extension(), ".NEW") << entry.path();
    EXPECT_NE(entry.path().extension(), ".new") << entry.path();
  }
}

// A receiver may leave something odd under the name: it is no tag file, and
// the door neither hangs on it nor ends.
TEST(UploadTagFile, WhatIsNoPlainFileIsRejected) {
  struct Case {
    const char* label;
    const char* make;  // shell command run by the receiver
    bool removed;
  };
  const Case cases[] = {
      {"a FIFO", "mkfifo QUIVStar.NEW", true},
      {"a directory", "mkdir QUIVStar.NEW && head -c 15 /dev/zero > QUIVStar.NEW/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UploadWorld w;
    w.receiver_leaves("", 0);
    w.state->config.ul_com += std::string("; ") + c.make;
    w.line->push_input("\r");
    w.cut_pause_after_receive();
    EXPECT_EQ(w.upload().outcome, Outcome::kMainMenu);
    EXPECT_EQ(w.screen_text(7, 1, 62),
              "QUIVStar.NEW Was NOT received successfuly! Please try again...");
    EXPECT_EQ(fs::exists(w.call_dir() / "QUIVStar.NEW"), !c.removed);
  }
}

// The receiver writes what the caller sends: no more than UL_LIMIT_KB, in one
// file (the file-size limit ends the writer) or in many (the door ends the
// receiver); the tag file it got is not taken then, and the caller and the
// log are told why.
TEST(UploadTagFile, AReceiverIsStoppedAtItsLimit) {
  struct Case {
    const char* label;
    const char* writes;  // after a good tag file
  };
  const Case cases[] = {
      {"one file past the limit", "head -c 300000 /dev/zero > BIG.BIN"},
      {"small files without end",
       "i=0; while :; do head -c 8000 /dev/zero > F$i.BIN; i=$((i+1)); sleep 0.01; done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UploadWorld w;
    w.state->config.ul_limit_kb = "64";
    w.receiver_leaves("QUIVStar.NEW", 45);
    w.state->config.ul_com += std::string("; ") + c.writes;
    w.line->push_input("\r");
    w.cut_pause_after_receive();
    EXPECT_EQ(w.upload().outcome, Outcome::kMainMenu);
    EXPECT_FALSE(fs::exists(w.call_dir() / "QUIVStar.NEW"));
    EXPECT_EQ(w.screen_text(9, 1, 45), "The upload was stopped at its limit of 64 KB.");
    EXPECT_NE(w.line->output.find("The upload was stopped at its limit of 64 KB."),
              std::string::npos);
    EXPECT_NE(w.log_text().find("Ann Tagger Upload stopped at its limit of 64 KB\r\n"),
              std::string::npos)
        << w.log_text();
    std::uintmax_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(w.call_dir())) {
      if (entry.is_regular_file()) written += entry.file_size();
    }
    // The directory is looked at a few times a second: it may have grown a
    // little past the limit, never without bound.
    EXPECT_LE(written, 16u * 64 * 1024);
  }
}

}  // namespace
