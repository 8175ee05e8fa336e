// Opening packets: the model read back from laid-out bytes, every kind of
// damage named by file and record, and the sources (directory, archive).
#include "reader/packet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

#include "reader/bad_packet.h"
#include "tests/reader/reader_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using reader::BadPacket;
using reader::Packet;
using reader_test::BytesOf;
using reader_test::OpenSmallPacket;
using reader_test::SmallPacket;

TEST(Packet, ReadsAreasFilesAndDescriptions) {
  const Packet packet = OpenSmallPacket();
  EXPECT_EQ(packet.caller_name(), "John Caller");
  EXPECT_EQ(packet.bbs_name(), "Star-Base-BBS");
  ASSERT_EQ(packet.areas().size(), 3u);
  const reader::Area& empty = packet.areas()[1];
  EXPECT_EQ(empty.position, 2);
  EXPECT_EQ(empty.name, "Empty");
  EXPECT_FALSE(empty.selected);
  EXPECT_EQ(empty.file_count, 0u);
  const reader::Area& games = *packet.area(3);
  // Records count from 1 across the whole of FILES.DAT: area 1 has records 1 and 2, so the only
  // file of area 3 is record 3.
  EXPECT_EQ(games.first_record, 3u);
  EXPECT_EQ(games.file_count, 1u);
  // Positions run from 1 to the number of areas; a position outside that gives a null pointer, not
  // an exception.
  EXPECT_EQ(packet.area(0), nullptr);
  EXPECT_EQ(packet.area(4), nullptr);

  const reader::FileEntry pkzip = packet.file(2);
  EXPECT_EQ(pkzip.name, "PKZ204G.EXE");
  EXPECT_EQ(pkzip.size, 2u * 1024 * 1024);
  EXPECT_EQ(pkzip.area, 1);
  EXPECT_EQ(packet.description(pkzip),
            (std::vector<std::string_view>{"PKZIP 2.04g", "  compresses, tests and lists \x84rchives"}));
  // The first line of a FILES.BBS entry is zero-filled: the text ends at its length.
  EXPECT_EQ(packet.description(packet.file(1)), std::vector<std::string_view>{"Buerg's LIST viewer"});
}

// Writes the value low byte first, as the packet's counters are stored: 2 becomes 02 00 00 00. It
// does not check the range, so four bytes must exist from `at` on.
void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Offsets are built as (record - 1) * record size + field. AREAS.DAT records have 255 bytes, with
// the first file record at 246 and the count at 250. FILES.DAT records have 29, with the first
// description line at 19, the line count at 23 and the area at 27. DESC.DAT records have 80, a
// length byte and 79 of text.
TEST(Packet, DamageIsNamedByFileAndRecord) {
  // AREAS.DAT: records 1, 2 header, 3..5 areas. FILES.DAT 3 records, DESC.DAT 4.
  struct Case {
    const char* what;
    std::function<void(quiv_test::PacketFiles&)> damage;
    // Only the start of the message is compared, so an entry may stop before the record count in
    // brackets.
    const char* message;
  };
  const Case cases[] = {
      {"AREAS.DAT cut", [](auto& f) { f.areas_dat.pop_back(); },
       "PKT: AREAS.DAT record 5 is cut short (254 of 255 bytes)"},
      {"no BBS name", [](auto& f) { f.areas_dat.resize(255); },
       "PKT: AREAS.DAT record 2: the BBS name is missing"},
      {"empty AREAS.DAT", [](auto& f) { f.areas_dat.clear(); },
       "PKT: AREAS.DAT record 1: the caller name is missing"},
      {"header length 255", [](auto& f) { f.areas_dat[255] = '\xFF'; },
       "PKT: AREAS.DAT record 2: text length 255 runs past its field of 254 bytes"},
      {"area name into the counters", [](auto& f) { f.areas_dat[3 * 255] = '\xF6'; },
       "PKT: AREAS.DAT record 4: text length 246 runs past its field of 245 bytes"},
      {"entry count past FILES.DAT", [](auto& f) { put32(f.areas_dat, 4 * 255 + 250, 2); },
       "PKT: AREAS.DAT record 5: files 3..4 lie outside FILES.DAT (3 records)"},
      {"first record 0", [](auto& f) { put32(f.areas_dat, 2 * 255 + 246, 0); },
       "PKT: AREAS.DAT record 3: files 0..1 lie outside FILES.DAT"},
      {"count that wraps", [](auto& f) { put32(f.areas_dat, 2 * 255 + 250, 0xFFFFFFFF); },
       "PKT: AREAS.DAT record 3: files 1..4294967295 lie outside"},
      {"FILES.DAT cut", [](auto& f) { f.files_dat.resize(2 * 29 + 10); },
       "PKT: FILES.DAT record 3 is cut short (10 of 29 bytes)"},
      {"name without its zero", [](auto& f) { f.files_dat.replace(29, 13, "ABCDEFGHIJKLM"); },
       "PKT: FILES.DAT record 2: file name without its closing zero byte"},
      {"entry of another area", [](auto& f) { f.files_dat[2 * 29 + 27] = 1; },
       "PKT: FILES.DAT record 3: belongs to area 1, but area 3 (AREAS.DAT record 5) lists it"},
      {"description past DESC.DAT", [](auto& f) { put32(f.files_dat, 2 * 29 + 23, 2); },
       "PKT: FILES.DAT record 3: description lines 4..5 lie outside DESC.DAT (4 records)"},
      {"description from record 0", [](auto& f) { put32(f.files_dat, 19, 0); },
       "PKT: FILES.DAT record 1: description lines 0..0 lie outside DESC.DAT"},
      {"descriptions overlap", [](auto& f) { put32(f.files_dat, 29 + 19, 1); put32(f.files_dat, 29 + 23, 4); },
       "PKT: FILES.DAT record 2: description lines that other files' descriptions already use"},
      {"DESC.DAT cut", [](auto& f) { f.desc_dat += "x"; },
       "PKT: DESC.DAT record 5 is cut short (1 of 80 bytes)"},
      {"line length 80", [](auto& f) { f.desc_dat[80] = 80; },
       "PKT: DESC.DAT record 2: text length 80 runs past its field of 79 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Laid out anew for each case, so that the damage of one does not show up in the next.
    quiv_test::PacketFiles files = quiv_test::LayOutPacket(SmallPacket());
    c.damage(files);
    try {
      Packet::FromBytes(BytesOf(files));
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "opened";
    } catch (const BadPacket& bad) {
      EXPECT_EQ(std::string(bad.what()).rfind(c.message, 0), 0u) << bad.what();
    }
  }
}

TEST(Packet, WhatNoAreaReachesIsNotLookedAt) {
  // A damaged record beyond every area's range, and areas without a list.
  quiv_test::PacketFiles files = quiv_test::LayOutPacket(SmallPacket());
  // A whole record of 29 bytes, so FILES.DAT is not "cut short". Its name has no closing zero and
  // would be refused if an area listed it.
  files.files_dat += std::string(29, '\xFF');
  // Also a whole record, 80 bytes; its length byte of 255 is far over the 79 allowed, but no
  // file's description reaches it.
  files.desc_dat += std::string(1, '\xFF') + std::string(79, ' ');
  EXPECT_NO_THROW(Packet::FromBytes(BytesOf(files)));
}

TEST(Packet, RandomDamageNeverGetsPastTheChecks) {
  // Whatever the bytes, opening either refuses or yields a packet whose every
  // reachable record can be read (run under the address sanitizer too).
  const quiv_test::PacketFiles good = quiv_test::LayOutPacket(SmallPacket());
  // The fixed seed gives the same damage on each run, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    quiv_test::PacketFiles files = good;
    std::string* target[] = {&files.areas_dat, &files.files_dat, &files.desc_dat};
    for (int hits = 1 + static_cast<int>(rng() % 4); hits > 0; --hits) {
      std::string& bytes = *target[rng() % 3];
      // An earlier hit in the same round may have cut this file to nothing, and a remainder by
      // size 0 is undefined.
      if (bytes.empty()) continue;
      if (rng() % 8 == 0) {
        // The remainder is below the current size, so this always shortens the file, possibly to
        // zero bytes.
        bytes.resize(rng() % bytes.size());
      } else {
        bytes[rng() % bytes.size()] = static_cast<char>(rng());
      }
    }
    try {
      const Packet packet = Packet::FromBytes(BytesOf(files));
      for (const reader::Area& area : packet.areas()) {
        // Walks the records the way a reader of the packet would: from the area's first record, as
        // many as its count. An area without files is skipped whatever its first record says.
        for (std::uint32_t i = 0; i < area.file_count; ++i) {
          const reader::FileEntry entry = packet.file(area.first_record + i);
          for (const auto line : packet.description(entry)) EXPECT_LE(line.size(), 79u);
        }
      }
    } catch (const BadPacket&) {
    }
  }
}

// Each test gets its own fixture object, and with it a new temporary directory and an undamaged
// set of the three files.
class PacketSource : public ::testing::Test {
 protected:
  quiv_test::TempDir dir{"quivread"};
  quiv_test::PacketFiles files = quiv_test::LayOutPacket(SmallPacket());
  // The names are parameters so that a test can choose their case; the contents are the same valid
  // bytes.
  void write_three(const std::filesystem::path& at, const char* areas, const char* names,
                   const char* desc) {
    quiv_test::write_file_bytes(at / areas, files.areas_dat);
    quiv_test::write_file_bytes(at / names, files.files_dat);
    quiv_test::write_file_bytes(at / desc, files.desc_dat);
  }
  // Turns the outcome into one string, the message of the refusal or "opened", so a test can
  // compare it in one line.
  std::string open_error(const std::filesystem::path& path) {
    try {
      Packet::Open(path);
    } catch (const BadPacket& bad) {
      return bad.what();
    }
    return "opened";
  }
};

TEST_F(PacketSource, ADirectoryWithNamesInAnyCase) {
  write_three(dir / "pkt", "areas.dat", "Files.Dat", "DESC.DAT");
  const Packet packet = Packet::Open(dir / "pkt");
  EXPECT_EQ(packet.areas().size(), 3u);
  EXPECT_EQ(packet.file(3).name, "TETRIS.ZIP");
  // Removed under the spelling it has on disk; the error still names the file in capitals.
  std::filesystem::remove(dir / "pkt" / "Files.Dat");
  EXPECT_EQ(open_error(dir / "pkt"), (dir / "pkt").string() + ": FILES.DAT is missing");
}

TEST_F(PacketSource, AnArchiveOf7Zip) {
  write_three(dir / "in", "AREAS.DAT", "FILES.DAT", "DESC.DAT");
  for (const char* type : {"zip", "7z"}) {
    SCOPED_TRACE(type);
    const auto archive = dir / (std::string("QUIVStar.MO1.") + type);
    // The cd makes 7z store bare member names without a directory. The quotes keep a path with
    // spaces whole, and the two -bs switches silence normal output and progress.
    const std::string command = std::string("cd '") + (dir / "in").string() + "' && 7z a -bso0 -bsp0 -t" +
                                type + " '" + archive.string() + "' AREAS.DAT FILES.DAT DESC.DAT";
    // Needs 7z on the path. Without an archive the rest means nothing, so a failed command ends
    // the test here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Packet packet = Packet::Open(archive);
    EXPECT_EQ(packet.bbs_name(), "Star-Base-BBS");
    EXPECT_EQ(packet.description(packet.file(2)).size(), 2u);
    EXPECT_NE(packet.written(), 0);
  }
}

TEST_F(PacketSource, WhatIsNoPacket) {
  quiv_test::write_file_bytes(dir / "text.MO1", "This is no archive at all.\n");
  EXPECT_EQ(open_error(dir / "text.MO1").rfind((dir / "text.MO1").string() + ": not an archive", 0), 0u);
  EXPECT_EQ(open_error(dir / "none.MO1"), (dir / "none.MO1").string() + ": no such file");
  // An archive without DESC.DAT.
  write_three(dir / "in", "AREAS.DAT", "FILES.DAT", "DESC.DAT");
  // A name of its own matters, since "7z a" adds to an archive that already exists.
  const auto archive = dir / "two.zip";
  ASSERT_EQ(std::system(("cd '" + (dir / "in").string() + "' && 7z a -bso0 -bsp0 -tzip '" +
                         archive.string() + "' AREAS.DAT FILES.DAT").c_str()),
            0);
  EXPECT_EQ(open_error(archive), archive.string() + ": DESC.DAT is missing");
  // An archive cut in the middle.
  write_three(dir / "in", "AREAS.DAT", "FILES.DAT", "DESC.DAT");
  const auto whole = dir / "whole.zip";
  ASSERT_EQ(std::system(("cd '" + (dir / "in").string() + "' && 7z a -bso0 -bsp0 -tzip '" +
                         whole.string() + "' AREAS.DAT FILES.DAT DESC.DAT").c_str()),
            0);
  const std::string bytes = quiv_test::read_file_bytes(whole);
  // A zip keeps its central directory at the end, so the first half has lost it. Which check then
  // refuses the file is left open: the test asks only that it does not open.
  quiv_test::write_file_bytes(dir / "cut.zip", bytes.substr(0, bytes.size() / 2));
  EXPECT_NE(open_error(dir / "cut.zip"), "opened");
}

}  // namespace
