/*
 * Checks the fixed-size records of the two tag lists byte by byte: the BBSTAGFL header and name
 * records of 101 bytes and the TAGLIST.RA record of 50. Expected records start as zeros and get
 * their fields at literal offsets, so a shifted field or a stray byte fails the comparison. They
 * are built apart from the code under test, and a change of layout has to be made in both places.
 */
#include "transfer/tag_list_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/transfer/tag_test_data.h"

namespace {

using transfer_test::MakeTagRecord;

// Expected records are written out field by field, offsets as the lists'
// readers know them.
template <std::size_t N>
std::vector<std::uint8_t> Bytes(const std::array<std::uint8_t, N>& record) {
  return {record.begin(), record.end()};
}

// Overwrites bytes in place, with no length byte and no terminator. The vector does not grow, so
// the text must end within it.
void Put(std::vector<std::uint8_t>& bytes, std::size_t offset, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
}

// Each text follows its own length byte: 8 at offset 0, 4 at 51 and 28 at 60. The caller's name
// belongs at 10 and 11 onwards and stays zero here for the tests to fill in.
std::vector<std::uint8_t> HeaderFixedFields() {
  std::vector<std::uint8_t> bytes(101, 0);
  bytes[0] = 8;
  Put(bytes, 1, "FDTAG201");
  bytes[9] = 1;
  bytes[51] = 4;
  Put(bytes, 52, "QUIV");
  bytes[60] = 28;
  Put(bytes, 61, "Tag list from QUIV-Door v2.1");
  return bytes;
}

TEST(BbstagflHeader, SysopCall) {
  std::vector<std::uint8_t> expected = HeaderFixedFields();
  expected[10] = 5;
  Put(expected, 11, "SYSOP");
  EXPECT_EQ(Bytes(transfer::BbstagflHeader("SYSOP")), expected);
  // Trailing blanks do not count.
  EXPECT_EQ(Bytes(transfer::BbstagflHeader("SYSOP   ")), expected);
}

// Forty characters take offsets 11 to 50, right up to the length byte at 51, so this is the
// longest name that touches no other field.
TEST(BbstagflHeader, FortyCharactersFillTheNameField) {
  const std::string name(40, 'N');
  std::vector<std::uint8_t> expected = HeaderFixedFields();
  expected[10] = 40;
  Put(expected, 11, name);
  EXPECT_EQ(Bytes(transfer::BbstagflHeader(name)), expected);
}

TEST(BbstagflHeader, ALongerNameRunsUnderTheFixedFields) {
  // 85 characters: 11..95; 51..55 and 60..88 are written over it, 56..59 and
  // 89..95 keep its characters, the length byte counts all of them.
  std::string name;
  for (int i = 0; i < 85; ++i) name.push_back(static_cast<char>('A' + i % 26));
  std::vector<std::uint8_t> expected(101, 0);
  expected[0] = 8;
  Put(expected, 1, "FDTAG201");
  expected[9] = 1;
  expected[10] = 85;
  // The name has to go in before the fields at 51 and 60, which then cover part of it. In the
  // other order the name would wipe them out.
  Put(expected, 11, name);
  expected[51] = 4;
  Put(expected, 52, "QUIV");
  expected[60] = 28;
  Put(expected, 61, "Tag list from QUIV-Door v2.1");
  EXPECT_EQ(Bytes(transfer::BbstagflHeader(name)), expected);
  // The name starts at 11, so offset 56 holds character 56 - 11 = 45 and offset 95 holds the last
  // one, 84.
  EXPECT_EQ(expected[56], name[45]);
  EXPECT_EQ(expected[95], name[84]);
}

// Trailing blanks are cut before the length is taken, so a name of blanks alone ends up like an
// empty one.
TEST(BbstagflHeader, AnEmptyNameHasLengthZero) {
  std::vector<std::uint8_t> expected = HeaderFixedFields();
  EXPECT_EQ(Bytes(transfer::BbstagflHeader("")), expected);
  EXPECT_EQ(Bytes(transfer::BbstagflHeader("   ")), expected);
}

TEST(BbstagflNameRecord, CopiesTheCountedNameBytes) {
  struct Case {
    const char* label;
    transfer::TagRecord record;
    std::vector<std::uint8_t> prefix;  // the rest of the 101 bytes is zero
  };
  transfer::TagRecord garbage_after_name = MakeTagRecord("ABCDEFGHIJKL", 7);
  // Only the length byte changes; all twelve letters are still in the record. Copying the whole
  // field would put "EFGHIJKL" after the name, where the list needs zeros.
  garbage_after_name[0] = 4;  // the reader left bytes after the name
  const Case cases[] = {
      {"plain", MakeTagRecord("GAME.ZIP", 2), {8, 'G', 'A', 'M', 'E', '.', 'Z', 'I', 'P'}},
      {"bytes after the name are not copied", garbage_after_name, {4, 'A', 'B', 'C', 'D'}},
      {"twelve characters",
       MakeTagRecord("ABCDEFGH.ZIP", 1),
       {12, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '.', 'Z', 'I', 'P'}},
  };
  for (const Case& c : cases) {
    const auto record = transfer::BbstagflNameRecord(c.record);
    ASSERT_TRUE(record.has_value()) << c.label;
    std::vector<std::uint8_t> expected(101, 0);
    std::copy(c.prefix.begin(), c.prefix.end(), expected.begin());
    EXPECT_EQ(Bytes(*record), expected) << c.label;
  }
}

// The last name fits the 12-byte field but has a seven-character extension where DOS allows three,
// so fitting the field is not enough.
TEST(BbstagflNameRecord, SkipsRecordsThatNameNoDosFile) {
  for (const char* name :
       {"*.*", "..\\USERS.BBS", "../x", "C:X", "A?", "..", "", "\x1b[2J", "A B", "NAME.TOOLONG"}) {
    EXPECT_FALSE(transfer::BbstagflNameRecord(MakeTagRecord(name, 1)).has_value()) << name;
  }
  // Length bytes past the name field reach the area bytes.
  for (const int length : {13, 14, 200}) {
    EXPECT_FALSE(
        transfer::BbstagflNameRecord(MakeTagRecord("ABCDEFGHIJKL", 0x4E4D, length)).has_value())
        << length;
  }
}

TEST(TaglistRaRecord, TakesNameAndAreaFromTheTagAndTheRestFromTheDisk) {
  transfer::TagRecord tag = MakeTagRecord("ABCDEFGHIJKL", 0x0203);
  tag[0] = 8;  // the 12 name bytes are copied whatever the length
  machine::FindData found;
  // The filler would show up in the record if a byte outside the attribute, time, date and size
  // were copied, since the expected bytes elsewhere are zero or come from the tag.
  found.bytes.fill(0xEE);
  found.bytes[21] = 0x22;                          // hidden + archive
  found.bytes[22] = 0x11, found.bytes[23] = 0x12;  // time
  found.bytes[24] = 0x65, found.bytes[25] = 0x22;  // date
  found.bytes[26] = 0x01, found.bytes[27] = 0x02, found.bytes[28] = 0x03, found.bytes[29] = 0x04;

  std::vector<std::uint8_t> expected(50, 0);
  expected[0] = 8;
  Put(expected, 1, "ABCDEFGHIJKL");
  expected[29] = 0x22;
  // The area is stored low byte first, so 0x0203 becomes 03 02. The pair at 32 and 33 comes from
  // neither the tag nor the disk.
  expected[30] = 0x03, expected[31] = 0x02;
  expected[32] = 0x00, expected[33] = 0x20;
  // Size, time and date keep their byte order but not their sequence: the find block has time,
  // date, size, and the list wants size, time, date.
  expected[34] = 0x01, expected[35] = 0x02, expected[36] = 0x03, expected[37] = 0x04;
  expected[38] = 0x11, expected[39] = 0x12;
  expected[40] = 0x65, expected[41] = 0x22;
  EXPECT_EQ(Bytes(transfer::TaglistRaRecord(tag, found)), expected);
}

}  // namespace
