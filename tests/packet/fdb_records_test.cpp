/*
 * Checks the decoding of file database records from byte images built in memory: description text,
 * header fields, the number index and the directory setting. ReadDescLine is pinned first by its
 * own table. ReferenceLines then chains it into a plain line loop, which serves as the measure for
 * DescriptionText on random input. The header and configuration tests place bytes at fixed offsets
 * through small builders, so a changed offset has to be changed there as well.
 */
#include "packet/fdb_records.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "packet/fbbs_list.h"

namespace packet {
namespace {

// Copies by length, not up to a zero, so embedded zero bytes reach the code under test. The cases
// use the s suffix for the same reason: a plain literal would be cut at its first zero.
std::vector<std::uint8_t> bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A line ends at CR LF, at a zero byte or at the end of the text, and position moves past the
// terminator. Only CR LF leaves ended false. In the first case 8 characters plus CR LF give
// position 10, and the next line ends behind its zero at 19. A position past the end is brought
// back to the text size.
TEST(FdbRecords, ReadDescLine) {
  struct Case {
    const char* label;
    std::string text;
    std::uint64_t position;
    const char* line;
    std::uint64_t next;
    bool ended;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"CR LF", "Line one\r\nLine two\0"s, 0, "Line one", 10, false},
      {"zero byte", "Line one\r\nLine two\0"s, 10, "Line two", 19, true},
      {"starts with a zero", "\0rest"s, 0, "", 1, true},
      {"zero before CR LF", "a\0b\r\n"s, 0, "a", 2, true},
      {"a lone CR is text", "a\rb\r\n"s, 0, "a\rb", 5, false},
      {"runs to the end", "abc"s, 0, "abc", 3, true},
      {"CR at the very end", "abc\r"s, 0, "abc\r", 4, true},
      {"past the end", "abc"s, 7, "", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto text = bytes(c.text);
    std::uint64_t position = c.position;
    // Starts as the opposite of the expected value, so a call that fails to set the flag is
    // caught.
    bool ended = !c.ended;
    EXPECT_EQ(ReadDescLine(text, position, ended), c.line);
    EXPECT_EQ(position, c.next);
    EXPECT_EQ(ended, c.ended);
  }
}

// The order of steps shows in the results: cut to 80 characters, then trim trailing spaces, then
// turn TABs into spaces. 79 e's followed by "  z" are cut to 79 e's and one space, which is
// trimmed. "x  \t  " loses its last two spaces, and its TAB becomes a space that stays. Position
// 0xFFFFFFFF means no description.
TEST(FdbRecords, DescriptionLines) {
  struct Case {
    const char* label;
    std::string text;
    std::uint32_t position;
    std::vector<std::string> lines;
  };
  using namespace std::string_literals;
  const std::string hundred(100, 'd');
  const Case cases[] = {
      {"two lines", "Line one\r\nLine two\0after"s, 0, {"Line one", "Line two"}},
      {"from its position", "xx\0Line\0"s, 3, {"Line"}},
      {"a zero first: one empty line", "\0Line\0"s, 0, {""}},
      {"no description", "Line\0"s, 0xFFFFFFFF, {}},
      {"position at the end", "Line\0"s, 5, {}},
      {"ends at the end of the file", "Line one\r\nLine two"s, 0, {"Line one", "Line two"}},
      {"CR LF as the file's last bytes", "Only\r\n"s, 0, {"Only"}},
      {"100 characters fit to 80", hundred + "\0"s, 0, {std::string(80, 'd')}},
      {"spaces cut, then TABs", "x  \t  \r\n\ty\0"s, 0, {"x   ", " y"}},
      {"spaces beyond 80 do not count", std::string(79, 'e') + "  z\0"s, 0, {std::string(79, 'e')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FdbDescriptionLines(bytes(c.text), c.position), c.lines);
  }
}

// The description loop as written for the scan, one ReadDescLine after the
// other, to hold the indexed reading against.
std::vector<std::string> ReferenceLines(std::span<const std::uint8_t> text,
                                        std::uint32_t position) {
  std::vector<std::string> lines;
  if (position == 0xFFFFFFFF) return lines;
  std::uint64_t at = position;
  bool ended = false;
  // The size test matters when CR LF are the last bytes: ended is still false there, and another
  // round would add an empty line.
  while (at < text.size() && !ended) {
    std::string line = ReadDescLine(text, at, ended).substr(0, 80);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(TabsToSpaces(line));
  }
  return lines;
}

// Random texts made of the bytes that matter (terminators, CR and LF apart,
// spaces, TABs), with long runs, read from every kind of position, and the
// same text read again from other positions in any order.
TEST(FdbRecords, IndexedDescriptionsReadAsReadDescLine) {
  // A fixed seed gives the same texts on each run, so the round and position printed on failure
  // can be found again.
  std::mt19937 random(4);
  const char alphabet[] = {'a', 'b', ' ', '\t', '\r', '\n', '\0'};
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> text(random() % 400);
    const bool long_runs = round % 3 == 0;
    for (auto& byte : text) {
      // In every third round about seven bytes in eight are 'x', which makes lines longer than the
      // 80-character cut come up.
      byte =
          static_cast<std::uint8_t>(long_runs && random() % 8 != 0 ? 'x' : alphabet[random() % 7]);
    }
    DescriptionText description;
    description.assign(text);
    for (int probe = 0; probe < 20; ++probe) {
      // The first probe is the "no description" value. The others run from 0 to size + 2, so
      // positions at and just past the end are covered, also for an empty text.
      const std::uint32_t position =
          probe == 0 ? 0xFFFFFFFF : static_cast<std::uint32_t>(random() % (text.size() + 3));
      std::vector<std::string> lines;
      // The callback gets lines already cut and trimmed but with their TABs, so they are converted
      // here to match ReferenceLines.
      description.for_each_line(
          position, [&lines](std::string_view line) { lines.push_back(TabsToSpaces(line)); });
      ASSERT_EQ(lines, ReferenceLines(text, position))
          << "round " << round << ", position " << position;
    }
  }
}

// Many headers pointing into one long run without a terminator: each gives
// one line, and the run is gone through once, not once per header.
TEST(FdbRecords, LongRunWithoutTerminatorsForManyHeaders) {
  std::vector<std::uint8_t> text(4 << 20, 'r');
  text[100] = '\t';
  DescriptionText description;
  description.assign(text);
  std::size_t lines = 0;
  for (std::uint32_t position = 0; position < text.size(); position += 997) {
    description.for_each_line(position, [&](std::string_view line) {
      ++lines;
      EXPECT_EQ(line.size(), text.size() - position < 80 ? text.size() - position : 80u);
    });
  }
  // Division rounded up: 4,194,304 bytes in steps of 997 give 4,207 starting positions, each with
  // one line.
  EXPECT_EQ(lines, (text.size() + 996) / 997);
}

// The length byte is given apart from the name so that the two can disagree, as the tests below
// need.
std::array<std::uint8_t, fdb_header::kRecordSize> header_record(std::string_view name, int length,
                                                                std::uint8_t flags,
                                                                std::uint8_t byte72) {
  std::array<std::uint8_t, fdb_header::kRecordSize> r{};
  r[0] = static_cast<std::uint8_t>(length);
  // Must come before the fields that follow: a 16-character name fills bytes 1 to 16, and the size
  // then overwrites its tail at 13 to 16.
  std::copy(name.begin(), name.end(), r.begin() + 1);
  // Multi-byte fields are stored low byte first, so 04 03 02 01 reads as 0x01020304.
  r[13] = 0x04, r[14] = 0x03, r[15] = 0x02, r[16] = 0x01;
  r[59] = 0x65, r[60] = 0x22;
  r[71] = flags;
  r[72] = byte72;
  r[170] = 0x10, r[171] = 0, r[172] = 0, r[173] = 0;
  return r;
}

TEST(FdbRecords, HeaderFieldsAndTests) {
  const auto record = header_record("ABCDEFGH.ZIPjunk", 12, 0, 0);
  const FdbHeader h = ParseFdbHeader(record);
  EXPECT_EQ(h.name, "ABCDEFGH.ZIP");
  EXPECT_EQ(h.size, 0x01020304u);
  EXPECT_EQ(h.date, 0x2265);
  EXPECT_EQ(h.desc_position, 0x10u);
  // A length byte above 12 is held to 12, the width of the name field, so zero bytes after "A.ZIP"
  // count as part of the name.
  EXPECT_EQ(ParseFdbHeader(header_record("A.ZIP", 200, 0, 0)).name.size(), 12u);
  EXPECT_EQ(ParseFdbHeader(header_record("A.ZIP", 3, 0, 0)).name, "A.Z");

  struct Case {
    std::uint8_t flags, byte72;
    bool taken;
  };
  // A record is taken when bits 1, 2 and 8 of flags are clear and byte72 is zero. Bit 4 and the
  // upper four bits do not matter: 0xF4 passes, while 5 (4 + 1) and 0x0C (8 + 4) do not.
  const Case cases[] = {{0, 0, true},  {4, 0, true},    {0xF4, 0, true}, {1, 0, false},
                        {2, 0, false}, {8, 0, false},   {5, 0, false},   {0x0C, 0, false},
                        {0, 1, false}, {4, 0xFF, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(FdbHeaderTaken(ParseFdbHeader(header_record("A", 1, c.flags, c.byte72))), c.taken)
        << int(c.flags) << "/" << int(c.byte72);
  }
}

TEST(FdbRecords, DatabaseNumberFromFilesRdx) {
  // Entries are 16-bit values, low byte first, and a number's answer is its place counted from 1.
  // 0x2C, 0x01 is 300 in fourth place.
  const std::vector<std::uint8_t> rdx = {5, 0, 7, 0, 5, 0, 0x2C, 0x01, 0xFF, 0xFF, 9};
  const DatabaseIndex index(rdx);
  EXPECT_EQ(index.number(5), 1);  // the first entry counts
  EXPECT_EQ(index.number(7), 2);
  EXPECT_EQ(index.number(300), 4);
  EXPECT_EQ(index.number(0xFFFF), 5);
  EXPECT_EQ(index.number(9), std::nullopt);  // the odd last byte is no entry
  EXPECT_EQ(index.number(0), std::nullopt);
  EXPECT_EQ(DatabaseIndex({}).number(1), std::nullopt);
}

TEST(FdbRecords, DatabaseDirectoryFromConfigRa) {
  // Writes a length byte at 3089 and text from 3090 on, leaving out what lies beyond size. With
  // size 3096 only 6 characters fit, so "D:\FDBXX" is cut to "D:\FDB" although its length says 8.
  auto config = [](std::string_view text, int length, std::size_t size) {
    std::vector<std::uint8_t> c(size, 0);
    if (size > 3089) c[3089] = static_cast<std::uint8_t>(length);
    for (std::size_t i = 0; i < text.size() && 3090 + i < size; ++i) c[3090 + i] = text[i];
    return c;
  };
  struct Case {
    const char* label;
    std::vector<std::uint8_t> config_ra;
    std::string directory;
  };
  const std::string long_dir(150, 'L');
  const Case cases[] = {
      {"length 0: RA_DIR", config("", 0, 4000), "C:\\RA\\"},
      {"missing CONFIG.RA", {}, "C:\\RA\\"},
      {"short CONFIG.RA", config("", 0, 100), "C:\\RA\\"},
      {"a \\ is added", config("D:\\FDB", 6, 4000), "D:\\FDB\\"},
      {"ending in \\", config("D:\\FDB\\", 7, 4000), "D:\\FDB\\"},
      {"at most 102 characters", config(long_dir, 150, 4000), std::string(102, 'L') + "\\"},
      {"cut by the end of the file", config("D:\\FDBXX", 8, 3096), "D:\\FDB\\"},
      {"length but no text: RA_DIR", config("", 5, 3090), "C:\\RA\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileDatabaseDirectory(c.config_ra, "C:\\RA\\"), c.directory) << c.label;
  }
}

}  // namespace
}  // namespace packet
