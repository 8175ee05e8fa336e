// The test's telnet caller: what it keeps of the door's stream, however the
// stream is cut into pieces.
#include "tests/support/telnet_caller.h"

#include <gtest/gtest.h>

namespace {

TEST(TelnetCaller, KeepsTheDataOfAStreamCutAnywhere) {
  struct Case {
    const char* label;
    std::string stream;
    std::string data;
  };
  // The literals break off after an escape such as \x03 because a following letter a to f would be
  // read as another hex digit.
  const Case cases[] = {
      {"option requests", "\xFF\xFB\x01\xFF\xFB\x03" "ab\xFF\xFD\x18" "c", "abc"},
      {"a doubled IAC is one FFh", "x\xFF\xFFy", "x\xFFy"},
      {"subnegotiation to IAC SE, an IAC IAC inside it", std::string("\xFF\xFA\x18\x01\xFF\xFF\x02\xFF\xF0z", 10), "z"},
      {"two-byte commands", "a\xFF\xF1" "b\xFF\xF9" "c", "abc"},
      {"plain data", std::string("\x1B[2J\r\n\0", 7), std::string("\x1B[2J\r\n\0", 7)},
  };
  for (const Case& c : cases) {
    for (std::size_t piece = 1; piece <= c.stream.size(); ++piece) {
      SCOPED_TRACE(std::string(c.label) + ", pieces of " + std::to_string(piece));
      // Each size gets a new filter, which has to carry a command cut by a piece's end over to the
      // next call.
      quiv_test::TelnetCommandFilter filter;
      std::string data;
      // substr shortens the last piece: x FFh FFh y in pieces of 3 goes in as 3 and 1.
      for (std::size_t at = 0; at < c.stream.size(); at += piece) data += filter.data(c.stream.substr(at, piece));
      EXPECT_EQ(data, c.data);
    }
  }
  EXPECT_EQ(quiv_test::TelnetEscaped("a\xFF" "b"), "a\xFF\xFF" "b");
}

}  // namespace
