/*
 * Checks the conversions from packed DOS dates to text and to day numbers, and the rules built on
 * those numbers: how many days back to propose and whether a file's date falls inside a window. A
 * day number is month * 32 + day + (year - 1980) * 365, so it orders dates only roughly, and the
 * expected results keep its oddities.
 */
#include "packet/dates.h"

#include <gtest/gtest.h>

#include "packet/date_window.h"
#include "packet/packet_request.h"

namespace packet {
namespace {

// Years since 1980 start at bit 9, the month at bit 5, and the day fills the low five bits. 5
// March 1997 is 17 << 9 | 3 << 5 | 5 = 0x2265. Years before 1980 do not fit.
constexpr std::uint16_t packed(int year, int month, int day) {
  return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

TEST(Dates, DosDateTextAndDayNumber) {
  struct Case {
    std::uint8_t lo, hi;
    const char* text;
    int day_number;
  };
  const Case cases[] = {
      {0x65, 0x22, "03-05-1997", 6306},
      {0x99, 0x2B, "12-25-2001", 12 * 32 + 25 + 21 * 365},
      {0x21, 0x00, "01-01-1980", 33},
      {0x00, 0x00, "00-00-1980", 0},
      // 2100..2107 keep the prefix "20": 1 January 2101 reads as 2001.
      {0x21, 0xF2, "01-01-2001", 32 + 1 + 21 * 365},
      {0x9F, 0xFF, "12-31-2007", 12 * 32 + 31 + 27 * 365},  // 31 December 2107
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = DosDateText(static_cast<std::uint16_t>(c.lo | c.hi << 8));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(DayNumber(text), c.day_number);
  }
}

// The scans' shortcut agrees with the text road for every 16-bit value,
// impossible months and days included.
TEST(Dates, PackedDateDayNumberIsDayNumberOfDosDateText) {
  // The counter is wider than 16 bits because a 16-bit one would wrap after 0xFFFF and never end
  // the loop.
  for (std::uint32_t word = 0; word <= 0xFFFF; ++word) {
    const auto packed_date = static_cast<std::uint16_t>(word);
    ASSERT_EQ(PackedDateDayNumber(packed_date), DayNumber(DosDateText(packed_date))) << word;
  }
}

TEST(Dates, DayNumberIsACoarseKeyWithYearEndQuirks) {
  struct Case {
    const char* text;
    int day_number;
  };
  // Months count as 32 days, so 28 February to 1 March 1997 is a step of 5 (6297 to 6302). At the
  // year end the number can fall, from 6255 to 6238, or repeat: 14 December 1997 and 1 January
  // 1998 both give 6603.
  const Case cases[] = {
      {"02-29-2000", 7393},
      {"12-31-2107", 46770},
      {"12-31-1996", 6255},
      {"01-01-1997", 6238},
      {"12-14-1997", 6603},
      {"01-01-1998", 6603},
      {"02-28-1997", 6297},
      {"03-01-1997", 6302},
      {"xx-05-1997", 5 + 17 * 365},  // a field that is no number counts 0
      {"03-0x-1997", 96 + 0 + 17 * 365},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DayNumber(c.text), c.day_number);
  }
  // Low byte first when stored: 6306 is A2h 18h.
  EXPECT_EQ(DayNumber("03-05-1997") & 0xFF, 0xA2);
  EXPECT_EQ(DayNumber("03-05-1997") >> 8, 0x18);
}

TEST(Dates, SystemDateTextAndDayCode) {
  EXPECT_EQ(SystemDateText({1997, 3, 5, 3}), "03-05-1997");
  EXPECT_EQ(SystemDateText({2026, 12, 22, 2}), "12-22-2026");
  const char* codes[] = {"SU1", "MO1", "TU1", "WE1", "TH1", "FR1", "SA1"};
  // 1 March 2026 is a Sunday, so day and weekday advance together from 0 for Sunday.
  for (int weekday = 0; weekday < 7; ++weekday) {
    EXPECT_EQ(DayCode({2026, 3, 1 + weekday, weekday}), codes[weekday]) << weekday;
  }
}

TEST(Dates, ProposedDays) {
  struct Case {
    const char* label;
    int today, last, proposal;
  };
  // A last day of 0 or a negative difference proposes 14, a difference up to 999 is used as it is,
  // and anything larger becomes 99.
  const Case cases[] = {
      {"first packet", 6311, 0, 14},
      {"a week", 6311, 6304, 7},
      {"over the year end: negative", 6242, 6244, 14},
      {"same day", 6304, 6304, 0},
      {"999 back", 7303, 6304, 999},
      {"1000 back", 7304, 6304, 99},
      {"long ago", 40000, 33, 99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProposedDays(c.today, c.last), c.proposal) << c.label;
  }
}

TEST(Dates, DateWindow) {
  struct Case {
    const char* label;
    machine::DosDate today;
    std::uint16_t file_date;
    int days_back;
    bool inside;
  };
  // A file is inside when today's number minus its own is at most days_back. 1 March minus 28
  // February gives 5, so 3 days miss it. 31 December 1996 seen from 1 January 1997 gives -17 and
  // passes even with 0 days. 999 switches the test off.
  const Case cases[] = {
      {"1 March 1997, 28 Feb, 3 days", {1997, 3, 1, 6}, packed(1997, 2, 28), 3, false},
      {"1 March 1997, 28 Feb, 5 days", {1997, 3, 1, 6}, packed(1997, 2, 28), 5, true},
      {"1 Jan 1997, 31 Dec 1996, 0 days", {1997, 1, 1, 3}, packed(1996, 12, 31), 0, true},
      {"0 days: today", {1997, 3, 5, 3}, packed(1997, 3, 5), 0, true},
      {"0 days: yesterday", {1997, 3, 5, 3}, packed(1997, 3, 4), 0, false},
      {"999: anything", {2107, 12, 31, 1}, 0, 999, true},
      {"998 is a number of days", {2026, 3, 2, 1}, packed(1980, 1, 1), 998, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const DateWindow window(c.days_back, [&c] { return c.today; });
    EXPECT_EQ(window.contains(c.file_date), c.inside);
  }
}

TEST(Dates, DateWindowTakesTodayAfreshForEveryFile) {
  machine::DosDate today{1997, 3, 5, 3};
  // The clock is captured by reference, so changing today reaches the existing window; a date
  // stored at construction would fail the checks below.
  const DateWindow window(0, [&today] { return today; });
  EXPECT_TRUE(window.contains(packed(1997, 3, 5)));
  today = {1997, 3, 6, 4};
  EXPECT_FALSE(window.contains(packed(1997, 3, 5)));
  today = {1997, 3, 5, 3};  // a clock set back
  EXPECT_TRUE(window.contains(packed(1997, 3, 5)));
}

}  // namespace
}  // namespace packet
