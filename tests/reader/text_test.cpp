// Dates, sizes, the code page both ways and JSON strings.
#include "reader/text.h"

#include <gtest/gtest.h>

namespace {

// The packed DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day in
// the low five bits: 2024 is stored as 44. Seven year bits end at 127, hence 2107 as the last year
// accepted.
TEST(ReaderText, DatesBothWays) {
  EXPECT_EQ(reader::DateText((44 << 9) | (3 << 5) | 5), "2024-03-05");
  EXPECT_EQ(reader::DateText(0), "1980-00-00");  // shown as stored
  EXPECT_EQ(reader::ParseDate("2024-03-05"), (44 << 9) | (3 << 5) | 5);
  EXPECT_EQ(reader::ParseDate("1980-01-01"), (1 << 5) | 1);
  EXPECT_EQ(reader::ParseDate("2107-12-31"), (127 << 9) | (12 << 5) | 31);
  for (const char* bad : {"1979-12-31", "2108-01-01", "2024-13-01", "2024-00-10", "2024-01-32",
                          "2024-1-05", "24-01-05", "2024/01/05", "abcd-ef-gh", ""}) {
    EXPECT_FALSE(reader::ParseDate(bad).has_value()) << bad;
  }
}

// The size picks the unit before rounding: 61234 / 1024 is 59.8 and shows as 60K, while 1048575 is
// still below 1M and shows as 1024K.
TEST(ReaderText, SizesInKAndM) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "0"}, {1023, "1023"}, {1024, "1K"}, {61234, "60K"}, {1048575, "1024K"},
      {1048576, "1.0M"}, {2621440, "2.5M"}, {4294967295u, "4096.0M"}};
  for (const auto& [size, text] : cases) EXPECT_EQ(reader::SizeText(size), text) << size;
}

// The two ways are not mirror images: Utf8 shows byte 01 as a glyph, but Cp437 refuses that glyph.
TEST(ReaderText, CodePageBothWays) {
  EXPECT_EQ(reader::Utf8("\x8E" "A\x01"), "\xC3\x84" "A\xE2\x98\xBA");
  EXPECT_EQ(reader::Cp437("\xC3\x84pfel.zip"), "\x8E" "pfel.zip");
  EXPECT_FALSE(reader::Cp437("\xE2\x82\xAC").has_value());   // the euro sign has no byte
  EXPECT_FALSE(reader::Cp437("\xE2\x98\xBA").has_value());   // a glyph of a control byte
  EXPECT_FALSE(reader::Cp437("\xC3").has_value());           // cut UTF-8
  EXPECT_FALSE(reader::Cp437("a\tb").has_value());
  EXPECT_EQ(reader::Columns("\xC3\x84" "A\xE2\x98\xBA"), 3u);
}

// The pads leave longer text whole; FitColumns both cuts and fills to the exact width.
TEST(ReaderText, ColumnsCountCharactersNotBytes) {
  EXPECT_EQ(reader::PadLeft("\xC3\x84" "b", 4), "  \xC3\x84" "b");
  EXPECT_EQ(reader::PadRight("\xC3\x84" "b", 4), "\xC3\x84" "b  ");
  EXPECT_EQ(reader::PadLeft("abcdef", 4), "abcdef");
  EXPECT_EQ(reader::FitColumns("\xC3\x84\xE2\x98\xBA" "cd", 3), "\xC3\x84\xE2\x98\xBA" "c");
  EXPECT_EQ(reader::FitColumns("\xC3\x84", 3), "\xC3\x84  ");
  EXPECT_EQ(reader::FitColumns("abc", 0), "");
}

TEST(ReaderText, JsonStrings) {
  EXPECT_EQ(reader::JsonString("a\"b\\c\x01\x7F\xC3\x84"), "\"a\\\"b\\\\c\\u0001\\u007f\xC3\x84\"");
}

}  // namespace
