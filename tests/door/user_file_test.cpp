/*
 * Pins down the 300-byte user record offset by offset: a name length, forty name bytes, a two-byte
 * packet date and, from offset 43, one bit per area. Records come from NewUserRecord and are read
 * directly or passed to the matching and area lookups. Whole records are counted from a file's
 * size.
 */
#include <gtest/gtest.h>

#include "door/user_file.h"

namespace door {
namespace {

TEST(UserRecord, NewRecordLayout) {
  const DoorUser::Record record = NewUserRecord("John Smith");
  EXPECT_EQ(record[0], 10);
  EXPECT_EQ(std::string(record.begin() + 1, record.begin() + 11), "John Smith");
  for (int i = 11; i <= 40; ++i) EXPECT_EQ(record[i], 0xFF) << "filler at " << i;
  EXPECT_EQ(record[41], 0);  // no last packet date
  EXPECT_EQ(record[42], 0);
  // With all bits set, a new user starts with every area selected.
  for (int i = 43; i < 300; ++i) EXPECT_EQ(record[i], 0xFF) << "bitmap at " << i;
}

TEST(UserRecord, LongNameKeepsItsFirstFortyCharacters) {
  const std::string name(45, 'N');
  const DoorUser::Record record = NewUserRecord(name);
  EXPECT_EQ(record[0], 40);
  EXPECT_EQ(record[40], 'N');
  EXPECT_EQ(record[41], 0);  // the date is not overwritten by the name
  EXPECT_EQ(record[42], 0);
  // Only the first forty characters of the caller's name count, so a different tail still matches;
  // a 39-character name fails, its length differing from the stored 40.
  EXPECT_TRUE(UserRecordMatches(record, name));
  EXPECT_TRUE(UserRecordMatches(record, name.substr(0, 40) + "other tail"));
  EXPECT_FALSE(UserRecordMatches(record, name.substr(0, 39)));
}

TEST(UserRecord, MatchComparesLengthByteAndEveryByte) {
  struct Case {
    const char* stored;
    const char* caller;
    bool match;
  };
  const Case cases[] = {
      {"JOHN SMITH", "JOHN SMITH", true},
      {"JOHN SMITH", "John Smith", false},
      {"John Smith", "JOHN SMITH", false},
      {"JOHN SMITH", "JOHN SMITHSON", false},
      {"JOHN SMITHSON", "JOHN SMITH", false},
      {"SYSOP", "SYSOP", true},
      {"", "", true},
      {"", "A", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " / " + c.caller);
    EXPECT_EQ(UserRecordMatches(NewUserRecord(c.stored), c.caller), c.match);
  }
}

TEST(UserRecord, OnlyWholeRecordsCount) {
  EXPECT_EQ(UserRecordCount(0), 0u);
  EXPECT_EQ(UserRecordCount(299), 0u);
  EXPECT_EQ(UserRecordCount(300), 1u);
  EXPECT_EQ(UserRecordCount(2 * 300 + 299), 2u);  // a torn tail is no record
}

TEST(UserRecord, AreaSelectedReadsTheBitmap) {
  DoorUser user;
  user.record = NewUserRecord("X");
  // Area n is bit (n - 1) % 8, lowest first, of byte 43 + (n - 1) / 8: area 16 is bit 7 of byte
  // 44.
  user.record[43] = 0x01;  // area 1 only of areas 1..8
  user.record[44] = 0x80;  // area 16
  EXPECT_EQ(AreaSelected(user, 1), 1);
  EXPECT_EQ(AreaSelected(user, 2), 0);
  EXPECT_EQ(AreaSelected(user, 16), 1);
  EXPECT_EQ(AreaSelected(user, 17), 1);    // a new record's bytes are FFh
  EXPECT_EQ(AreaSelected(user, 2056), 1);  // offset 299, the last byte
  EXPECT_EQ(AreaSelected(user, 2057), 0);  // beyond the record
  EXPECT_EQ(AreaSelected(user, 0), 0);
}

}  // namespace
}  // namespace door
