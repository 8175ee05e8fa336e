/*
 * Feeds terminal replies mixed with keystrokes to ProbeAnswers and checks the verdict on the
 * character set and the bytes handed back as keys. The verdict comes from how far the column moved
 * between two cursor reports.
 */
#include "machine/line/terminal_probe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using machine::ProbeAnswers;

// The caller's bytes while the probe waits, whole and a byte at a time.
TEST(TerminalProbe, AnswersAndKeys) {
  struct Case {
    const char* label;
    std::string bytes;
    std::optional<bool> utf8;
    std::string keys;
  };
  // Columns 1 then 2 mean UTF-8, 1 then 3 mean code page 437. Only the first two well-formed
  // reports are consumed; a third, or a malformed one, stays among the keys.
  const Case cases[] = {
      {"one column: UTF-8", "\x1b[5;1R\x1b[5;2R", true, ""},
      {"two columns: code page 437", "\x1b[5;1R\x1b[5;3R", false, ""},
      {"on another row and column", "\x1b[24;79R\x1b[24;80R", true, ""},
      {"keys around the reports stay keys", "a\x1b[5;1Rb\x1b[5;2Rc", true, "abc"},
      {"a cursor key between them", "\x1b[5;1R\x1b[A\x1b[5;2R", true, "\x1b[A"},
      {"keys after both reports", "\x1b[1;1R\x1b[1;2R\x1b[1;1R", true, "\x1b[1;1R"},
      {"one report only", "\x1b[5;1R", std::nullopt, ""},
      {"no answer, only keys", "hello", std::nullopt, "hello"},
      {"a report without a column", "\x1b[5R\x1b[5;1R", std::nullopt, "\x1b[5R"},
      {"an endless number is no report", "\x1b[123456789012345;1R", std::nullopt, "\x1b[123456789012345;1R"},
  };
  for (const Case& c : cases) {
    for (const bool split : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (split ? ", a byte at a time" : ""));
      ProbeAnswers answers;
      if (split) {
        // Reports now arrive in pieces, so the parser has to carry a partial sequence from one
        // take call to the next.
        for (const char byte : c.bytes) answers.take(std::string(1, byte));
      } else {
        answers.take(c.bytes);
      }
      EXPECT_EQ(answers.utf8(), c.utf8);
      EXPECT_EQ(answers.complete(), c.utf8.has_value());
      // An unfinished sequence still waits for its end.
      EXPECT_EQ(answers.other_bytes(), c.keys);
    }
  }
}

}  // namespace
