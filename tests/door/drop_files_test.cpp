/*
 * Checks the pure parsing side of the drop files, with no machine or disk: a BBS name and COM port
 * from single DORINFO1.DEF lines, and a CallerRecord from the bytes of an EXITINFO.BBS.
 * ExitInfoImage builds such bytes field by field at fixed offsets, and its cut method shortens
 * them to show what happens when a file ends early.
 */
#include <gtest/gtest.h>

#include <vector>

#include "door/drop_files.h"

namespace door {
namespace {

// Each character of the set is replaced by one dash, not removed, so the length stays the same:
// the nine characters of the second case give nine dashes.
TEST(Dorinfo, BbsNameLosesEveryCharacterOfTheSet) {
  struct Case {
    const char* line;
    const char* name;
  };
  const Case cases[] = {
      {"My BBS, Inc.", "My-BBS--Inc-"},
      {" .,!*+?%;", "---------"},
      {"A:B\\C/D-E_F", "A:B\\C/D-E_F"},  // nothing else changes
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(BbsNameFromLine(c.line), c.name);
  }
}

// Only the fourth character counts. COM12 therefore gives 1 and "COM 2" gives 0, the first three
// characters are not checked, and a line too short or without a digit there gives 0.
TEST(Dorinfo, ComPortIsTheFourthCharacterAsADigit) {
  struct Case {
    const char* line;
    int port;
  };
  const Case cases[] = {
      {"COM1", 1}, {"COM0", 0}, {"COM12", 1}, {"COM", 0},   {"", 0},
      {"COMX", 0}, {"COM 2", 0}, {"com4", 4}, {"XYZ9abc", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ComPortFromLine(c.line), c.port);
  }
}

// An EXITINFO.BBS image with the fields the door reads.
class ExitInfoImage {
 public:
  // The filler is not zero, so a read from a wrong offset yields AAh bytes instead of a harmless
  // looking empty field.
  explicit ExitInfoImage(std::size_t size = 2000) : bytes_(size, 0xAA) {}
  // Stores a length byte and then the characters behind it. Nothing checks the bounds, so the text
  // has to fit in the image and in one length byte.
  ExitInfoImage& text(std::size_t offset, std::string_view value) {
    bytes_[offset] = static_cast<std::uint8_t>(value.size());
    std::copy(value.begin(), value.end(), bytes_.begin() + offset + 1);
    return *this;
  }
  // Low byte first: 38400 is 9600h and is stored as 00h, 96h.
  ExitInfoImage& number(std::size_t offset, std::uint16_t value) {
    bytes_[offset] = value & 0xFF;
    bytes_[offset + 1] = value >> 8;
    return *this;
  }
  // The length must not exceed the image's size, as the end iterator would then lie outside it.
  std::vector<std::uint8_t> cut(std::size_t length) const {
    return {bytes_.begin(), bytes_.begin() + length};
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The offsets are where CallerFromExitInfo looks for each field, and each value is different, so
// two fields mixed up would show.
ExitInfoImage FullCaller() {
  ExitInfoImage image;
  image.number(0, 38400)
      .text(241, "John Smith")
      .text(277, "Springfield")
      .text(628, "555-0100")
      .text(644, "555-0199")
      .text(660, "21:15")
      .text(666, "12-24-95")
      .number(691, 100)
      .number(697, 42)
      .number(1293, 60);
  return image;
}

TEST(ExitInfo, ReadsEveryField) {
  CallerRecord caller;
  CallerFromExitInfo(FullCaller().bytes(), caller);
  // Read as a signed 16-bit number, 9600h would come out as -27136.
  EXPECT_EQ(caller.baud_rate, "38400");  // top bit set, shown unsigned
  EXPECT_EQ(caller.caller_name, "John Smith");
  EXPECT_EQ(caller.location, "Springfield");
  EXPECT_EQ(caller.data_phone, "555-0100");
  EXPECT_EQ(caller.voice_phone, "555-0199");
  EXPECT_EQ(caller.last_call_time, "21:15");
  EXPECT_EQ(caller.last_call_date, "12-24-95");
  EXPECT_EQ(caller.security_level, "100");
  EXPECT_EQ(caller.times_called, "42");
  EXPECT_EQ(caller.time_limit, "60");
}

TEST(ExitInfo, EmptyFileGivesTheLocalDefaults) {
  CallerRecord caller;
  // The record is filled beforehand to show that the defaults also clear old text.
  caller.data_phone = "left over";
  CallerFromExitInfo({}, caller);
  EXPECT_EQ(caller.caller_name, "SYSOP");
  EXPECT_EQ(caller.location, "SYSOP");
  EXPECT_EQ(caller.security_level, "65535");
  EXPECT_EQ(caller.baud_rate, "0");
  EXPECT_EQ(caller.times_called, "0");
  EXPECT_EQ(caller.time_limit, "0");
  EXPECT_EQ(caller.data_phone, "");
  EXPECT_EQ(caller.last_call_date, "");
}

TEST(ExitInfo, ShortFileGivesEmptyFieldsBeyondItsEnd) {
  // Ends after the location: phones, dates and the later numbers lie beyond it.
  CallerRecord caller;
  // The location starts at 277 and its last character is at 288, so 300 bytes hold it whole; the
  // next field, at 628, is beyond the end.
  CallerFromExitInfo(FullCaller().cut(300), caller);
  EXPECT_EQ(caller.caller_name, "John Smith");  // no SYSOP defaults
  EXPECT_EQ(caller.location, "Springfield");
  EXPECT_EQ(caller.baud_rate, "38400");
  EXPECT_EQ(caller.data_phone, "");
  EXPECT_EQ(caller.last_call_date, "");
  // A level beyond the end reads as 0. The 65535 of the local defaults is only for an empty file,
  // so a damaged one does not raise the caller to sysop.
  EXPECT_EQ(caller.security_level, "0");
  EXPECT_EQ(caller.times_called, "0");
  EXPECT_EQ(caller.time_limit, "0");

  CallerRecord tiny;
  CallerFromExitInfo(FullCaller().cut(1), tiny);
  EXPECT_EQ(tiny.caller_name, "");
  EXPECT_EQ(tiny.baud_rate, "0");  // only the low byte (00h) of 9600h is there
}

// The last argument picks the kind of read: 0 takes a length byte and the text behind it, any
// other count here takes that many raw bytes.
TEST(ExitInfo, FieldReads) {
  ExitInfoImage image(20);
  image.text(2, "abc").number(10, 0x1234);
  const std::vector<std::uint8_t>& bytes = image.bytes();
  EXPECT_EQ(ReadExitField(bytes, 2, 0), "abc");
  // Raw bytes come back in file order, so 1234h reads as 34h, 12h.
  EXPECT_EQ(ReadExitField(bytes, 10, 2), "\x34\x12");
  EXPECT_EQ(ReadExitField(bytes, 19, 2), "\xAA");  // cut at the end
  // Offset 25 is beyond the 20 bytes and gives an empty string, not a failure.
  EXPECT_EQ(ReadExitField(bytes, 25, 0), "");
  // A length byte that reaches beyond the end reads as far as the file goes.
  EXPECT_EQ(ReadExitField(image.cut(4), 2, 0), "a");
}

}  // namespace
}  // namespace door
