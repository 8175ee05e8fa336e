/*
 * Table-driven checks of the text helpers around a transfer: the command lines for sender and
 * receiver, the printed file size and the test of a tag file's length. The helpers take plain
 * values or a find block, so no door, console or line is set up here. The rows do not depend on
 * each other, and a failing one is named by its label or value.
 */
#include "transfer/command_line.h"

#include <gtest/gtest.h>

#include "machine/dos/find_data.h"
#include "transfer/download.h"
#include "transfer/upload.h"

namespace {

// The port has to go in without searching the inserted path: if "$2" were filled first and "$1"
// looked up afterwards, "/x/$1$2" would become "/x/1$2".
TEST(DownloadCommand, ReplacesTheFirstPlaceholdersOnly) {
  struct Case {
    const char* label;
    const char* dl_com;
    int com_port;
    const char* packet_path;
    const char* expected;
  };
  const Case cases[] = {
      {"both", "XFER port $1 send $2", 2, "C:\\DOOR\\QUIVStar.MO1",
       "XFER port 2 send C:\\DOOR\\QUIVStar.MO1"},
      {"path only", "XFER send $2", 2, "P", "XFER send P"},
      {"port only", "XFER port $1", 3, "P", "XFER port 3"},
      {"neither", "XFER send", 2, "P", "XFER send"},
      {"first of each", "$1 $1 $2 $2", 1, "P", "1 $1 P $2"},
      {"$2 before $1", "$2 $1", 4, "P", "P 4"},
      {"placeholders inside the path stay", "send $2", 1, "/x/$1$2", "send /x/$1$2"},
      {"local call", "sz $2 # $1", 0, "'/d/QUIV.SU1'", "sz '/d/QUIV.SU1' # 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transfer::DownloadCommand(c.dl_com, c.com_port, c.packet_path), c.expected)
        << c.label;
  }
}

// The port arrives as " 1", so a template with its own blank shows two, and "rz$1$1" on port 2
// gives "rz 2$1".
TEST(UploadCommand, PutsABlankBeforeThePortNumber) {
  struct Case {
    const char* label;
    const char* ul_com;
    int com_port;
    const char* expected;
  };
  const Case cases[] = {
      {"placeholder", "XFER port $1 receive", 1, "XFER port  1 receive"},
      {"no placeholder", "XFER receive", 1, "XFER receive"},
      {"only the first", "rz$1$1", 2, "rz 2$1"},
      {"no second placeholder", "rz $2", 2, "rz $2"},
      {"empty", "", 2, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transfer::UploadCommand(c.ul_com, c.com_port), c.expected) << c.label;
  }
}

// Lowest byte first: 1, 2, 3, 4 is 1 + 512 + 196608 + 67108864 = 67305985. The last row would
// print as -1 if the sum were signed.
TEST(SizeText, WeighsEachOfTheFourBytes) {
  struct Case {
    std::uint8_t b0, b1, b2, b3;
    const char* expected;
  };
  const Case cases[] = {
      {0x2C, 0x01, 0, 0, "300"},
      {0, 0, 0, 0, "0"},
      {0, 0, 0, 1, "16777216"},
      {1, 2, 3, 4, "67305985"},
      {0xFF, 0xFF, 0xFF, 0x7F, "2147483647"},
      {0xFF, 0xFF, 0xFF, 0xFF, "4294967295"},
  };
  for (const Case& c : cases) {
    machine::FindData block;
    block.bytes.fill(0xEE);  // the neighbours must not leak in
    block.bytes[26] = c.b0;
    block.bytes[27] = c.b1;
    block.bytes[28] = c.b2;
    block.bytes[29] = c.b3;
    EXPECT_EQ(transfer::SizeText(block), c.expected) << c.expected;
  }
}

// A record is 15 bytes. Zero is a multiple of 15 too, yet an empty file is refused.
TEST(TagFileLength, AcceptsOnlyWholeRecords) {
  for (const std::uint64_t length : {15u, 45u, 150u, 15000u}) {
    EXPECT_TRUE(transfer::TagFileLengthAccepted(length)) << length;
  }
  for (const std::uint64_t length : {0u, 1u, 14u, 16u, 44u, 46u}) {
    EXPECT_FALSE(transfer::TagFileLengthAccepted(length)) << length;
  }
}

}  // namespace
