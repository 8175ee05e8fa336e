/*
 * Runs each text through two conversions: StoredText gives the CP437 bytes to keep, Printable a
 * form fit for display in which bytes that are control codes or no valid UTF-8 appear as \x
 * escapes.
 */
#include "areas_tool/stored_text.h"

#include <gtest/gtest.h>

namespace areas_tool {
namespace {

TEST(StoredText, Cp437FromUtf8AndControlBytes) {
  struct Case {
    std::string text;
    std::string stored;
    std::string printed;
  };
  const Case cases[] = {
      {"plain ASCII", "plain ASCII", "plain ASCII"},
      {"R\xC3\xA9sum\xC3\xA9", "R\x82sum\x82", "R\xC3\xA9sum\xC3\xA9"},
      {"\xE2\x82\xAC sign", "? sign", "\xE2\x82\xAC sign"},
      {"cut \xC3\xA9\xE2\x82", "cut \x82", "cut \xC3\xA9\\xE2\\x82"},
      {"CP437 \x82t\x82", "CP437 \x82t\x82", "CP437 \\x82t\\x82"},
      {"esc\x1B]0;x\x07", "esc\x1B]0;x\x07", "esc\\x1B]0;x\\x07"},
      {"c1 \xC2\x9B" "2J", "c1 ?2J", "c1 \\xC2\\x9B2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StoredText(c.text), c.stored);
    EXPECT_EQ(Printable(c.text), c.printed);
  }
  // Only the control bytes go, so "[1m" survives without its ESC, and the TAB becomes a blank.
  EXPECT_EQ(WithoutControlBytes("a\tb\x1A\r\x1B[1m\x7F" "c"), "a b[1mc");
}

}  // namespace
}  // namespace areas_tool
