/*
 * Checks the texts and numbers the door reports: the error line, the error number for each kind of
 * C++ exception, the format of a log line, and the message for a serial port that does not answer.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

#include "door/exits.h"
#include "door/log.h"
#include "door/startup.h"
#include "machine/dos/error.h"

namespace door {
namespace {

// Each number brings its own blank on both sides, which is why two stand between 53 and 0.
TEST(ErrorExit, LineHoldsEachNumberBetweenBlanks) {
  EXPECT_EQ(ErrorExitLine(53), "ERROR -  53  0 ");
  EXPECT_EQ(ErrorExitLine(5), "ERROR -  5  0 ");
}

// system_error derives from runtime_error, so it has to be recognised before the general case,
// which gives 51. Its errno value then decides: ENOENT gives 53 and ENOSPC 61, in either category.
TEST(ErrorExit, NumbersForFailures) {
  using machine::DoorErrorNumber;
  EXPECT_EQ(ErrorNumberOf(machine::DosFailure(DoorErrorNumber::kPathNotFound, "x")), 76);
  EXPECT_EQ(ErrorNumberOf(std::bad_alloc()), 7);
  EXPECT_EQ(ErrorNumberOf(std::length_error("x")), 7);
  EXPECT_EQ(ErrorNumberOf(std::out_of_range("x")), 9);
  EXPECT_EQ(ErrorNumberOf(std::invalid_argument("x")), 5);
  EXPECT_EQ(ErrorNumberOf(std::system_error(ENOENT, std::generic_category())), 53);
  EXPECT_EQ(ErrorNumberOf(std::system_error(ENOSPC, std::system_category())), 61);
  EXPECT_EQ(ErrorNumberOf(std::runtime_error("x")), 51);
}

// Hours, minutes and seconds get two digits and the fourth field is not shown. Control characters
// in the name become one blank each.
TEST(LogLine, Format) {
  EXPECT_EQ(FormatLogLine({9, 5, 3, 0}, "John Smith", " Entered the door"),
            "> 09:05:03  QUIV-Door: John Smith Entered the door");
  EXPECT_EQ(FormatLogLine({23, 59, 59, 99}, "SYSOP", " Changed his areas selection"),
            "> 23:59:59  QUIV-Door: SYSOP Changed his areas selection");
  // A name from a drop file cannot forge a line of its own.
  EXPECT_EQ(FormatLogLine({1, 2, 3, 0}, "Eve\r\n> 01:02:03  QUIV-Door: SYSOP\x01\t", " Entered"),
            "> 01:02:03  QUIV-Door: Eve  > 01:02:03  QUIV-Door: SYSOP   Entered");
}

TEST(NoUart, MessageNamesThePortAndItsSetting) {
  EXPECT_EQ(NoUartMessage(2, 0x2F8), "No serial port answers at COM2 (2F8h): check QUIV_COM2.");
}

}  // namespace
}  // namespace door
