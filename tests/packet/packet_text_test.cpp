// The archiver command, the days back and the progress line's column.
#include <gtest/gtest.h>

#include "packet/archiver_command.h"
#include "packet/pack_packet.h"
#include "packet/scan_frame.h"

namespace packet {
namespace {

// The expected strings fix how "$2" expands: the one character before it is dropped, and the list
// file goes in as " @quivcomp.tmp " with a blank on each side.
TEST(ArchiverCommand, Placeholders) {
  struct Case {
    const char* label;
    const char* comp_util;
    const char* command;
  };
  // With "-ex" after "$2" two blanks result, the inserted one and the template's own. Where "$2"
  // opens the line or directly follows "$1" there is no separator to drop, so the path keeps its
  // closing quote.
  const Case cases[] = {
      {"ends in $2: trailing space", "7z a -tzip $1 $2", "7z a -tzip 'P' @quivcomp.tmp "},
      {"text after $2", "pkzip $1 $2 -ex", "pkzip 'P' @quivcomp.tmp  -ex"},
      {"the dropped separator need not be a space", "arc a $1,$2", "arc a 'P' @quivcomp.tmp "},
      {"without placeholders: unchanged", "mycomp -all", "mycomp -all"},
      {"$1 only", "cmd $1", "cmd 'P'"},
      {"$2 only", "cmd $2", "cmd @quivcomp.tmp "},
      {"$2 before $1", "cmd $2 $1", "cmd @quivcomp.tmp  'P'"},
      {"$2 first in the line", "$2 x", " @quivcomp.tmp  x"},
      {"$2 right after $1 drops nothing of the path", "cmd $1$2", "cmd 'P' @quivcomp.tmp "},
      {"only the first of each", "cmd $1 $2 $1 $2", "cmd 'P' @quivcomp.tmp  $1 $2"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildArchiverCommand(c.comp_util, "'P'", "quivcomp.tmp"), c.command) << c.label;
  }
  // A "$2" inside the packet path is the path's own text.
  EXPECT_EQ(BuildArchiverCommand("cmd $1 $2", "'/a$2/Q'", "quivcomp.tmp"),
            "cmd '/a$2/Q' @quivcomp.tmp ");
}

TEST(PackPacket, DaysBack) {
  struct Case {
    const char* text;
    int days;
  };
  // Reading stops at the first non-digit, so "12x" gives 12; an empty text gives 0, and 99999 is
  // held at 999.
  const Case cases[] = {{"7", 7}, {"05", 5},   {"0", 0},      {"999", 999},
                        {"", 0},  {"12x", 12}, {"99999", 999}};
  for (const Case& c : cases) EXPECT_EQ(DaysBack(c.text), c.days) << c.text;
}

TEST(ScanFrame, ProgressColumnRoundsHalfToEven) {
  struct Case {
    int length, column;
  };
  // The column is 38 less half the length, with ties going to the even column: length 3 gives 36.5
  // and length 5 gives 35.5, and both land on 36. Rounding halves up would move length 3 to 37.
  const Case cases[] = {{3, 36}, {5, 36}, {10, 33}, {1, 38}, {7, 34}, {9, 34}, {0, 38}, {40, 18}};
  for (const Case& c : cases) EXPECT_EQ(ProgressColumn(c.length), c.column) << c.length;
}

}  // namespace
}  // namespace packet
