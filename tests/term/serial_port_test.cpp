/*
 * Tests the lowest layer, the serial port: finding its base address, sending, draining, and
 * reading the carrier. The tests use lines attached to numbered COM ports, and a Terminal reaches
 * a line through the base address it was made with. Base 0 means a local call without a port.
 * Draining has to end even when data never stops, which is tested with a line that floods and with
 * an address where nothing is attached.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "term/serial_port.h"
#include "tests/term/term_fixture.h"

namespace {

using quiv_test::TermMachine;

// A caller who never stops sending.
class FloodLine : public machine::Line {
 public:
  int read_byte() override { return 'X'; }
  void write_all(std::string_view) override {}
  bool carrier() override { return true; }
  int input_fd() const override { return -1; }
  void restore() override {}
};

// An attached line gives its port an entry in the BIOS table, so COM2 is attached here to have
// one. COM3 and COM4 have none: BiosComBase gives 0 for COM3, and ChoosePortBase turns that into
// 3E8h. Numbers outside 1 to 4 give 0.
TEST(PortBase, ComesFromTheBiosTableOrTheStandardAddress) {
  TermMachine t;  // COM1 has a line
  t.machine.ports().attach(2, std::make_unique<machine::MemoryLine>());
  struct Case {
    int com;
    std::int16_t base;
  } cases[] = {
      {0, 0},       {5, 0},       {-1, 0},  // local mode
      {1, 0x3F8},   {2, 0x2F8},             // from the BIOS table
      {3, 0x3E8},   {4, 0x2E8},             // BIOS entry 0: the standard address
  };
  for (const Case& c : cases) {
    EXPECT_EQ(term::ChoosePortBase(t.machine, c.com), c.base) << "COM " << c.com;
  }
  EXPECT_EQ(term::BiosComBase(t.machine, 2), 0x2F8);
  EXPECT_EQ(term::BiosComBase(t.machine, 3), 0);
}

// Bits are counted from 0 at the low end: 21h is 0010 0001 in binary, so bits 5 and 0 are set and
// bit 1 is not.
TEST(BitIsSet, TestsOneBit) {
  struct Case {
    int value;
    int bit;
    bool set;
  } cases[] = {{0x21, 5, true}, {0x21, 1, false}, {0x21, 0, true}, {0x80, 7, true},
               {0x7F, 7, false}, {0, 0, false},   {0x8000, 15, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(term::BitIsSet(c.value, c.bit), c.set) << c.value << " bit " << c.bit;
  }
}

TEST(SendRemote, SendsEveryByteUnchanged) {
  TermMachine t;
  // The length is given because the second byte is a NUL, which would otherwise end the string
  // after "A".
  const std::string bytes("A\0\xDA\xFB\x1b[1m\xFF", 9);
  term::SendRemote(t.terminal, bytes);
  term::SendRemote(t.terminal, "");
  EXPECT_EQ(t.sent(), bytes);
}

TEST(DrainRemote, ReturnsEverythingWaitingInOrder) {
  TermMachine t;
  EXPECT_EQ(term::DrainRemote(t.terminal), "");
  t.line->push_input("ab\x1b");
  EXPECT_EQ(term::DrainRemote(t.terminal), "ab\x1b");
  EXPECT_EQ(t.line->pending_input(), 0u);
  EXPECT_EQ(term::DrainRemote(t.terminal), "");
}

TEST(DrainRemote, EndsWhileTheCallerKeepsSending) {
  machine::Machine m(machine::DriveTable{}, std::make_unique<quiv_test::ScriptConsole>());
  m.ports().attach(1, std::make_unique<FloodLine>());
  term::Terminal terminal{m, quiv_test::kCom1};
  const std::string drained = term::DrainRemote(terminal);
  EXPECT_FALSE(drained.empty());
  // The drain stops by itself after at most 4096 bytes, so an empty line afterwards is not
  // guaranteed.
  EXPECT_LE(drained.size(), 4096u);
  EXPECT_EQ(drained.find_first_not_of('X'), std::string::npos);
}

// The result is a number, 128 or 0, and not a bool: test it against 0, since a comparison with 1
// or true would fail with the carrier present.
TEST(CarrierPresent, FollowsTheLine) {
  TermMachine t;
  EXPECT_EQ(term::CarrierPresent(t.terminal), 128);
  t.line->drop_carrier();
  EXPECT_EQ(term::CarrierPresent(t.terminal), 0);
}

TEST(NoUartAnswers, OnlyWhereNoLineIs) {
  TermMachine t;
  EXPECT_FALSE(term::NoUartAnswers(t.terminal));
  // No line is attached at this address. The local terminal below has no port to ask, so it does
  // not count as a missing UART.
  term::Terminal nothing_there{t.machine, 0x2E8};
  EXPECT_TRUE(term::NoUartAnswers(nothing_there));
  term::Terminal local{t.machine, 0};
  EXPECT_FALSE(term::NoUartAnswers(local));
  // Every register reads FFh there, so data always seems ready: the drain
  // still has to end.
  const std::string drained = term::DrainRemote(nothing_there);
  EXPECT_LE(drained.size(), 4096u);
}

}  // namespace
