// Tag files come from the caller: whatever their bytes, the door writes
// nothing but the node's tag list (and the log), lists nothing outside the
// tagged area's directory, and never fails on them.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "machine/dos/path.h"
#include "tests/support/temp_dir.h"
#include "tests/transfer/tag_test_data.h"
#include "tests/transfer/transfer_fixture.h"
#include "transfer/tag_list.h"
#include "transfer/tag_record.h"

namespace {

using quiv_test::read_file_bytes;
using quiv_test::write_file_bytes;
namespace fs = std::filesystem;

// The pieces can join into names that should be listed as well as names that should not. The three
// ZIP names exist in their own area directories, while S.TXT lies one level above them and can
// only be reached by leaving an area.
const char* const kFragments[] = {"..\\",  "../",    "..", "\\",      "/",         "*",
                                  "?",     ":",      ".",  "LOW.ZIP", "EQUAL.ZIP", "HIGH.ZIP",
                                  "S.TXT", "HIGH\\", "C:", "\x1b[2J"};

// A tag record mixing the pieces a hostile reader would try with noise.
transfer::TagRecord HostileRecord(std::mt19937& rng) {
  // One to three pieces, each a random byte one time in four and otherwise a fragment. Two pieces
  // are enough for an escape such as "..\" followed by "S.TXT".
  std::string name;
  const int pieces = 1 + static_cast<int>(rng() % 3);
  for (int i = 0; i < pieces; ++i) {
    if (rng() % 4 == 0) {
      name.push_back(static_cast<char>(rng() % 256));
    } else {
      name += kFragments[rng() % std::size(kFragments)];
    }
  }
  // Areas 1 and 2 are open to the caller and 3 is not. 0, 4 and 65535 lie outside the table, and
  // the last entry is drawn at random.
  const std::uint16_t areas[] = {0, 1, 2, 3, 4, 65535, static_cast<std::uint16_t>(rng())};
  // A name field holds 12 bytes, so a length of 13 or more claims bytes that belong to the area
  // number or lie beyond the record.
  const int lengths[] = {-1, -1, -1, 0, 12, 13, 14, 15, 255, static_cast<int>(rng() % 256)};
  return transfer_test::MakeTagRecord(name, areas[rng() % std::size(areas)],
                                      lengths[rng() % std::size(lengths)]);
}

class HostileTagFileTest : public ::testing::Test, public transfer_test::DoorWorld {
 protected:
  HostileTagFileTest() {
    write_file_bytes(host("c/FILES/LOW/LOW.ZIP"), "low");
    write_file_bytes(host("c/FILES/EQUAL/EQUAL.ZIP"), "equal");
    write_file_bytes(host("c/FILES/HIGH/HIGH.ZIP"), "high");
    write_file_bytes(host("c/FILES/S.TXT"), "secret");
    // The short name is needed so that "..\HIGH\H.Z", 11 characters, fits the 12-byte name field
    // whole. With a longer one the attack would be cut off and prove nothing.
    write_file_bytes(host("c/FILES/HIGH/H.Z"), "high");
    // These two files are here to be left alone: they are part of the snapshot, so a write to
    // either shows up as a change.
    write_file_bytes(host("c/DOOR/USERS.DAT"), std::string(300, 'u'));
    write_file_bytes(host("c/NODE1/DORINFO1.DEF"), "Star Base\r\n");
  }

  // Runs the writer over the bytes and checks every trace it left.
  void RunOne(const std::string& tag_bytes, const std::string& method) {
    state->config.method = method;
    const fs::path tag_file = call_dir() / "QUIVStar.NEW";
    // The snapshot must come before the tag file is written and before the writer runs. Afterwards
    // only the three listed files may differ, so a stray file elsewhere under the root, or a
    // changed one, fails the test with its name.
    const auto before = quiv_test::snapshot_directory(root.path());
    write_file_bytes(tag_file, tag_bytes);
    cut_pause();
    ASSERT_NO_THROW(transfer::WriteTagList(*state, "QUIVStar.NEW"));
    EXPECT_EQ(
        quiv_test::describe_changes(before, quiv_test::snapshot_directory(root.path()),
                                    {"c/TAGS/BBSTAGFL.1", "c/NODE1/TAGLIST.RA", "c/RA/RA1.LOG"}),
        "");
    // BBSTAGFL.1 is checked only after the method that writes it. Division by 15 turns the tag
    // file's size into its number of records.
    if (method == "FBBS") CheckBbstagfl(tag_bytes.size() / 15);
    CheckTaglist();
  }

  void CheckBbstagfl(std::size_t records) {
    const std::string list = read_file_bytes(host("c/TAGS/BBSTAGFL.1"));
    // The list is a 101-byte header followed by 101-byte name records. Tags that name no DOS file
    // are skipped, so there may be fewer records than tags but not more.
    ASSERT_EQ(list.size() % 101, 0u);
    ASSERT_LE(list.size() / 101, records + 1);
    for (std::size_t offset = 101; offset < list.size(); offset += 101) {
      // A DOS short name has at most 12 characters. Capping the length byte at 14 keeps the slice
      // inside the record, yet a length of 13 or more still gives a name that is refused.
      const std::size_t k = std::min<std::size_t>(static_cast<std::uint8_t>(list[offset]), 14);
      EXPECT_TRUE(machine::dos_short_name(list.substr(offset + 1, k)).has_value()) << offset;
    }
  }

  // Every TAGLIST.RA record names an existing file of an area the caller may
  // download from, found in that area's own directory.
  void CheckTaglist() {
    // No file means nothing was listed, which is a valid result for hostile tags.
    if (!fs::exists(host("c/NODE1/TAGLIST.RA"))) return;
    const std::string list = read_file_bytes(host("c/NODE1/TAGLIST.RA"));
    ASSERT_EQ(list.size() % 50, 0u);
    const char* const dirs[] = {"c/FILES/LOW/", "c/FILES/EQUAL/"};
    for (std::size_t offset = 0; offset < list.size(); offset += 50) {
      const int area = static_cast<std::uint8_t>(list[offset + 30]) |
                       static_cast<std::uint8_t>(list[offset + 31]) << 8;
      // This has to stop the check, because the area picks the entry of dirs further down: 1 gives
      // LOW, 2 gives EQUAL, and another number would read outside the array.
      ASSERT_TRUE(area == 1 || area == 2) << area;
      const std::size_t k = static_cast<std::uint8_t>(list[offset]);
      ASSERT_GE(k, 1u);
      ASSERT_LE(k, 12u);
      const std::string name = list.substr(offset + 1, k);
      EXPECT_TRUE(machine::dos_short_name(name).has_value()) << name;
      bool found = false;
      // The directory is walked and its names compared the DOS way, because the host may tell
      // upper from lower case and a direct lookup would then miss a file stored in the other case.
      for (const auto& entry : fs::directory_iterator(host(dirs[area - 1]))) {
        found |= machine::dos_names_equal(entry.path().filename().string(), name);
      }
      EXPECT_TRUE(found) << name;
    }
  }
};

// Each record must leave TAGLIST.RA absent or empty. The NUL row passes its length of 10
// explicitly, since a plain literal would end at the NUL and become the valid name LOW.ZIP.
TEST_F(HostileTagFileTest, KnownAttacksListNothing) {
  using transfer_test::MakeTagRecord;
  struct Case {
    const char* label;
    transfer::TagRecord record;
    bool fbbs_lists = false;  // BBSTAGFL looks at no area: a plain name is listed
  };
  const Case cases[] = {
      {"parent directory", MakeTagRecord("..\\S.TXT", 1)},
      {"parent, slash", MakeTagRecord("../S.TXT", 1)},
      {"into an area without access", MakeTagRecord("..\\HIGH\\H.Z", 1)},
      {"rooted", MakeTagRecord("\\FILES\\S.TXT", 1)},
      {"drive", MakeTagRecord("C:S.TXT", 1)},
      {"wildcard", MakeTagRecord("*.*", 1)},
      {"question marks", MakeTagRecord("LOW.Z??", 1)},
      {"NUL cuts the name", MakeTagRecord(std::string("LOW.ZIP\0\\S", 10), 1)},
      {"parent alone", MakeTagRecord("..", 1)},
      {"control bytes", MakeTagRecord("\x1b[2J\x07", 1)},
      {"a byte DOS forbids", MakeTagRecord("A+B.ZIP", 1)},
      {"a blank", MakeTagRecord("LOW .ZIP", 1)},
      {"no name", MakeTagRecord("", 1)},
      {"area 0", MakeTagRecord("LOW.ZIP", 0), true},
      {"area 65535", MakeTagRecord("LOW.ZIP", 65535), true},
      {"area past the table", MakeTagRecord("LOW.ZIP", 4), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* method : {"FDB", "FBBS"}) {
      RunOne(transfer_test::TagFileBytes({c.record}), method);
    }
    EXPECT_FALSE(fs::exists(host("c/NODE1/TAGLIST.RA")) &&
                 fs::file_size(host("c/NODE1/TAGLIST.RA")) > 0);
    const std::string bbstagfl = read_file_bytes(host("c/TAGS/BBSTAGFL.1"));
    // 101 bytes is the header alone and 202 is the header with one name. The rows share one
    // directory, so the sizes also show that the list is started afresh and not appended to.
    EXPECT_EQ(bbstagfl.size(), c.fbbs_lists ? 202u : 101u);
  }
}

TEST_F(HostileTagFileTest, EveryLengthOfRecordsWithHostileNames) {
  // A fixed seed gives the same records on each run, so a failure can be repeated from the method
  // and count in the trace.
  std::mt19937 rng(20240501);
  for (int count = 1; count <= 48; ++count) {
    std::vector<transfer::TagRecord> records;
    for (int i = 0; i < count; ++i) records.push_back(HostileRecord(rng));
    for (const char* method : {"FDB", "FBBS"}) {
      SCOPED_TRACE(std::string(method) + " with " + std::to_string(count) + " records");
      RunOne(transfer_test::TagFileBytes(records), method);
      // A fatal check inside RunOne leaves only that function. Without this the loop would go on
      // and bury the first failure under later ones.
      if (HasFatalFailure()) return;
    }
  }
  // The mix lets some records through, so the checks above saw real lists.
  EXPECT_GT(fs::file_size(host("c/NODE1/TAGLIST.RA")), 0u);
}

TEST_F(HostileTagFileTest, RandomBytes) {
  std::mt19937 rng(7);
  for (int round = 0; round < 48; ++round) {
    // Sizes are whole records, 15 to 960 bytes, because other lengths are refused before a record
    // is looked at. The random bytes then reach the record checks.
    std::string bytes(15 * (1 + rng() % 64), '\0');
    for (char& b : bytes) b = static_cast<char>(rng() % 256);
    for (const char* method : {"FDB", "FBBS"}) {
      SCOPED_TRACE(std::string(method) + " round " + std::to_string(round));
      RunOne(bytes, method);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
