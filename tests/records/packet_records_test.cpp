// The record builders against the layouts written out by hand, for every
// text length around the field's size (the copies go in pieces whose sizes
// depend on the length).
#include "records/packet_records.h"

#include <gtest/gtest.h>

#include <string>

namespace records {
namespace {

std::string bytes_of(std::span<const std::uint8_t> record) {
  return std::string(record.begin(), record.end());
}

TEST(PacketRecords, DescRecordForEveryLength) {
  for (std::size_t length = 0; length <= 100; ++length) {
    SCOPED_TRACE(length);
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
      text += i % 7 == 3 ? '\t' : static_cast<char>('A' + i % 26);
    const std::size_t kept = std::min<std::size_t>(length, 79);
    std::string stored = text.substr(0, kept);
    for (char& c : stored) c = c == '\t' ? ' ' : c;
    for (const DescFill fill : {DescFill::kZeros, DescFill::kSpaces}) {
      const std::string expected = std::string(1, static_cast<char>(kept)) + stored +
                                   std::string(79 - kept, fill == DescFill::kZeros ? '\0' : ' ');
      EXPECT_EQ(bytes_of(DescRecord(text, fill)), expected);
    }
  }
}

TEST(PacketRecords, FilesRecordKeepsTheNameAsItIs) {
  for (std::size_t length = 0; length <= 14; ++length) {
    SCOPED_TRACE(length);
    const std::string name = std::string("AB\tDEFGH.ZIPXYZ").substr(0, length);
    std::string expected = name.substr(0, 12);
    expected.resize(13, '\0');
    expected += std::string("\x04\x03\x02\x01", 4) + "\x65\x22" + std::string("\x07\0\0\0", 4) +
                std::string("\x02\0\0\0", 4) + "\x2C\x01";
    EXPECT_EQ(bytes_of(FilesRecord({name, 0x01020304, 0x2265, 7, 2, 300})), expected);
  }
}

}  // namespace
}  // namespace records
