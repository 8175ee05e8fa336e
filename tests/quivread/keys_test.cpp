// The key sequences the reader knows by itself, and the key bars.
#include "quivread/keys.h"

#include <gtest/gtest.h>

#include "quivread/key_table.h"
#include "quivread/line_speed.h"
#include "reader/text.h"

namespace {

using quivread::Key;
using quivread::KeyCode;

// The parser gets the bytes after Esc. "[6" is incomplete because "[6~" may follow, while "[99~"
// is complete but names no known key. The 16 digits after "[" are complete too, though no final
// byte came, so the parser does not wait without end.
TEST(EscapeSequences, BothCursorFormsAndTheEditingKeys) {
  struct Case {
    const char* after_esc;
    bool complete;
    KeyCode code;
  };
  const Case cases[] = {
      {"", false, KeyCode::kUnknown},     {"[", false, KeyCode::kUnknown},
      {"[A", true, KeyCode::kUp},         {"OA", true, KeyCode::kUp},
      {"[B", true, KeyCode::kDown},       {"OB", true, KeyCode::kDown},
      {"OC", true, KeyCode::kRight},      {"[D", true, KeyCode::kLeft},
      {"[H", true, KeyCode::kHome},       {"OF", true, KeyCode::kEnd},
      {"[1~", true, KeyCode::kHome},      {"[4~", true, KeyCode::kEnd},
      {"[5~", true, KeyCode::kPageUp},    {"[6", false, KeyCode::kUnknown},
      {"[6~", true, KeyCode::kPageDown},  {"OP", true, KeyCode::kF1},
      {"[11~", true, KeyCode::kF1},       {"[[A", true, KeyCode::kF1},
      {"[1;5A", true, KeyCode::kUp},      {"OM", true, KeyCode::kEnter},
      {"[99~", true, KeyCode::kUnknown},  {"[Z", true, KeyCode::kUnknown},
      {"\x1b", true, KeyCode::kEscape},   {"[1234567890123456", true, KeyCode::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after_esc);
    const quivread::Sequence sequence = quivread::ParseEscapeSequence(c.after_esc);
    EXPECT_EQ(sequence.complete, c.complete);
    // An incomplete sequence has no key yet, so its code is not compared.
    if (c.complete) {
      EXPECT_EQ(sequence.key.code, c.code);
    }
    EXPECT_FALSE(sequence.last_is_own_key);
  }
  // Esc typed just before a letter: both keys.
  const quivread::Sequence quick = quivread::ParseEscapeSequence("d");
  // No sequence starts with "d", so Esc stands as the key and the flag tells the caller that the
  // letter is still to be handled.
  EXPECT_TRUE(quick.complete && quick.last_is_own_key);
  EXPECT_EQ(quick.key.code, KeyCode::kEscape);
}

TEST(KeyTable, EveryBarFitsIn80ColumnsAndIsCutBetweenKeys) {
  using quivread::ViewKind;
  for (const ViewKind view : {ViewKind::kAreas, ViewKind::kArea, ViewKind::kSearch, ViewKind::kNewer,
                              ViewKind::kTags, ViewKind::kFile}) {
    SCOPED_TRACE(static_cast<int>(view));
    const std::string bar = quivread::KeyBar(view, 80);
    EXPECT_LE(reader::Columns(bar), 80u);
    EXPECT_TRUE(bar.ends_with("quit")) << bar;  // nothing of the bar cut off at 80 columns
    // The next key would not fit in 20 columns and is dropped whole: " ?:help  Enter:open" takes
    // 19, " ?:help  Space:tag" 18.
    EXPECT_EQ(quivread::KeyBar(view, 20), view == ViewKind::kFile ? " ?:help  Space:tag" : " ?:help  Enter:open");
  }
}

}  // namespace

namespace {

TEST(LineSpeed, AsCallersSayItAndTheTimeItGives) {
  struct Case {
    const char* typed;
    std::optional<double> kbits;
  };
  // A bare number is read as kbits or as bits by its size: 33.6 stays as it is, 2400 becomes 2.4.
  // Zero and "1e9" give no speed.
  const Case cases[] = {{"33.6", 33.6}, {"33.6k", 33.6}, {"2400", 2.4}, {"14400", 14.4}, {"115200", 115.2},
                        {"56K", 56},    {"1.5M", 1500},  {"0", std::nullopt}, {"fast", std::nullopt},
                        {"", std::nullopt}, {"1e9", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(quivread::ParseSpeed(c.typed), c.kbits) << c.typed;
  // 61234 bytes are 612340 bits, 18.2 seconds at 33600 a second, rounded up to 19.
  EXPECT_EQ(quivread::DownloadTime(61234, 33.6), "0:19");  // ten bits a byte
  // 20971520 bits at 2400 a second take 8738.1 seconds, so 8739: 2 hours, 25 minutes, 39 seconds.
  // Hours appear only when there are some.
  EXPECT_EQ(quivread::DownloadTime(2'097'152, 2.4), "2:25:39");
  EXPECT_EQ(quivread::DownloadTime(0, 33.6), "0:00");
  EXPECT_EQ(quivread::SpeedText(33.6), "33.6k");
  EXPECT_EQ(quivread::SpeedText(1500), "1.5M");
}

}  // namespace
