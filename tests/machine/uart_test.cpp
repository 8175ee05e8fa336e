/*
 * Drives an emulated serial port through port reads and writes, as a DOS program would, and
 * watches what reaches the line behind it. A PortBus maps port addresses to a Uart for each
 * attached line. Input is fetched from the line by looking at the line status and then taken from
 * the data register; output is gathered and goes out on a flush, a carrier test or a full buffer.
 * MemoryLine stands in for the caller in most tests, and a HostLine over a socket pair serves the
 * last one.
 */
#include "machine/line/uart.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "machine/line/host_line.h"
#include "machine/line/line.h"
#include "machine/line/port_bus.h"
#include "tests/support/socket_pair.h"

namespace {

using machine::MemoryLine;
using machine::PortBus;
using machine::Uart;

constexpr std::uint16_t kCom1 = 0x3F8;
constexpr std::uint16_t kLineStatus = kCom1 + Uart::kLineStatus;
constexpr std::uint16_t kModemStatus = kCom1 + Uart::kModemStatus;
// The status of a port with nothing to read: both transmitter bits set and data ready clear.
constexpr std::uint8_t kIdle = Uart::kTransmitterEmpty | Uart::kTransmitterIdle;

struct BusWithCom1 {
  BusWithCom1() {
    auto memory = std::make_unique<MemoryLine>();
    // The bus takes ownership in the next step, so the plain pointer is fetched first. It only
    // observes the line and is valid as long as the bus keeps it.
    line = memory.get();
    bus.attach(1, std::move(memory));
  }
  PortBus bus;
  MemoryLine* line = nullptr;
};

TEST(PortBusTest, BiosTableHoldsTheStandardAddressOfEveryPortWithALine) {
  PortBus bus;
  bus.attach(1, std::make_unique<MemoryLine>());
  bus.attach(3, std::make_unique<MemoryLine>());
  // Two bytes per port, low byte first: port 1 at 0x3F8 is stored as F8 03, port 3 at 0x3E8 as E8
  // 03. Ports 2 and 4 have no line and hold zero.
  const std::uint8_t expected[] = {0xF8, 0x03, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00};
  for (std::uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(bus.bios_byte(0x400 + i), expected[i]) << "byte " << std::hex << 0x400 + i;
  }
  EXPECT_EQ(bus.bios_byte(0x3FF), 0);
  EXPECT_EQ(bus.bios_byte(0x408), 0);
  EXPECT_NE(bus.uart_at(0x3E8), nullptr);
  EXPECT_EQ(bus.uart_at(0x2F8), nullptr);
}

TEST(PortBusTest, EveryRegisterOfAnAddressWithoutAUartReadsFF) {
  BusWithCom1 com1;
  for (const std::uint16_t base : {std::uint16_t{0x2F8}, std::uint16_t{0x3E8}, std::uint16_t{0x2E8}}) {
    for (std::uint16_t offset = 0; offset < 8; ++offset) {
      com1.bus.out(static_cast<std::uint16_t>(base + offset), 0x41);
      EXPECT_EQ(com1.bus.in(static_cast<std::uint16_t>(base + offset)), 0xFF)
          << std::hex << base + offset;
    }
  }
  // These lie on either side of the first port's registers, which run from 0x3F8 to 0x3FF.
  EXPECT_EQ(com1.bus.in(0x3F0), 0xFF);
  EXPECT_EQ(com1.bus.in(0x400), 0xFF);
  // Flushing first makes the empty output meaningful: a stray 0x41 gathered by the first port
  // would show up now.
  com1.bus.flush_all();
  EXPECT_EQ(com1.line->output, "");
}

TEST(UartTest, DataReadyOnlyOnceAByteIsThereAndOneByteTakenPerLook) {
  BusWithCom1 com1;
  EXPECT_EQ(com1.bus.in(kLineStatus), kIdle);
  com1.line->push_input("ab");
  // Looking at the status moves one byte from the line into the receiver, so one of the two stays
  // pending. Reading the data register empties the receiver but fetches nothing; 'b' is only taken
  // at the next look.
  EXPECT_EQ(com1.bus.in(kLineStatus), kIdle | Uart::kDataReady);
  EXPECT_EQ(com1.line->pending_input(), 1u);
  // Looking again while the byte is held reads nothing more.
  EXPECT_EQ(com1.bus.in(kLineStatus), kIdle | Uart::kDataReady);
  EXPECT_EQ(com1.line->pending_input(), 1u);
  EXPECT_EQ(com1.bus.in(kCom1), 'a');
  EXPECT_EQ(com1.line->pending_input(), 1u);
  EXPECT_EQ(com1.bus.in(kLineStatus), kIdle | Uart::kDataReady);
  EXPECT_EQ(com1.bus.in(kCom1), 'b');
  EXPECT_EQ(com1.bus.in(kLineStatus), kIdle);
}

TEST(UartTest, ReceivedBytesComeBackUnchanged) {
  BusWithCom1 com1;
  // The explicit length is needed because the first byte is NUL, which would otherwise end the
  // string at once.
  const std::string bytes("\x00\x1b\x7f\x80\xff", 5);
  com1.line->push_input(bytes);
  std::string received;
  while (com1.bus.in(kLineStatus) & Uart::kDataReady) received += static_cast<char>(com1.bus.in(kCom1));
  EXPECT_EQ(received, bytes);
}

TEST(UartTest, CarrierDetectFollowsTheLineAndAForcedLoss) {
  {
    BusWithCom1 com1;
    EXPECT_EQ(com1.bus.in(kModemStatus) & Uart::kCarrierDetect, Uart::kCarrierDetect);
    com1.line->drop_carrier();
    EXPECT_EQ(com1.bus.in(kModemStatus) & Uart::kCarrierDetect, 0);
  }
  {
    BusWithCom1 com1;
    com1.line->push_input("x");
    com1.bus.uart_at(kCom1)->force_carrier_lost();
    EXPECT_EQ(com1.bus.in(kModemStatus) & Uart::kCarrierDetect, 0);
    EXPECT_EQ(com1.bus.in(kLineStatus), kIdle) << "a hung-up line is not read";
  }
  {
    BusWithCom1 com1;
    bool hung_up = false;
    // The check is asked again on later modem status reads, so flipping the captured flag is
    // enough to drop the carrier.
    com1.bus.set_hang_up_check([&] { return hung_up; });
    EXPECT_NE(com1.bus.in(kModemStatus) & Uart::kCarrierDetect, 0);
    hung_up = true;
    EXPECT_EQ(com1.bus.in(kModemStatus) & Uart::kCarrierDetect, 0);
  }
}

TEST(UartTest, WritesAreGatheredAndSentInOneWriteOnFlush) {
  BusWithCom1 com1;
  const std::string text = "\x1b[2;18H\x1b[1;37;40m Select the areas \xc9\xcd\xbb";
  for (const char c : text) {
    // The transmitter reports empty even while bytes are being gathered, so a program that polls
    // before each byte is not held up.
    EXPECT_NE(com1.bus.in(kLineStatus) & Uart::kTransmitterEmpty, 0);
    com1.bus.out(kCom1, static_cast<std::uint8_t>(c));
  }
  EXPECT_EQ(com1.line->writes, 0);
  com1.bus.flush_all();
  EXPECT_EQ(com1.line->writes, 1);
  EXPECT_EQ(com1.line->output, text);
  com1.bus.flush_all();
  EXPECT_EQ(com1.line->writes, 1) << "nothing gathered, nothing written";
}

TEST(UartTest, CarrierTestSendsWhatWasGathered) {
  BusWithCom1 com1;
  com1.bus.out(kCom1, 'Q');
  // Read for its side effect: asking for the modem status flushes the gathered output.
  com1.bus.in(kModemStatus);
  EXPECT_EQ(com1.line->output, "Q");
  EXPECT_EQ(com1.line->writes, 1);
}

TEST(UartTest, ALongRunOfOutputGoesOutWithoutWaitingForAFlush) {
  BusWithCom1 com1;
  for (std::size_t i = 0; i < Uart::kTransmitLimit; ++i) com1.bus.out(kCom1, 'x');
  EXPECT_EQ(com1.line->writes, 1);
  EXPECT_EQ(com1.line->output.size(), Uart::kTransmitLimit);
}

// A sender polls the transmitter once a byte; the line is not asked on
// every poll, but a key typed meanwhile is never lost or held for long, and
// a wait (which flushes) or the carrier test looks at once.
TEST(UartTest, AKeyTypedDuringAScreenIsSeenWithinAFewHundredBytesAndAtTheNextWait) {
  enum class Between { kNothing, kCarrierTest, kFlush };
  const struct {
    const char* label;
    Between between;
    int most_bytes;
  } cases[] = {{"during a screen", Between::kNothing, 300},
               {"after the carrier test", Between::kCarrierTest, 0},
               {"after a wait's flush", Between::kFlush, 0}};
  for (const auto& c : cases) {
    quiv_test::SocketPair pair;
    PortBus bus;
    bus.attach(1, std::make_unique<machine::HostLine>(pair.door, pair.door, false, false));
    // This empty look comes before the key is typed, so the polls that follow start from a line
    // just found quiet.
    EXPECT_EQ(bus.in(kLineStatus), kIdle) << "nothing typed yet";
    ASSERT_EQ(write(pair.caller, "k", 1), 1);
    if (c.between == Between::kCarrierTest) bus.in(kModemStatus);
    if (c.between == Between::kFlush) bus.flush_all();
    int sent = 0;
    // Each pass polls once and sends one byte, so sent counts the polls that missed the key; a
    // limit of 0 means the first poll must see it. The cap ends the loop if the key never arrives.
    while (!(bus.in(kLineStatus) & Uart::kDataReady) && sent < 100000) {
      bus.out(kCom1, 'x');
      ++sent;
    }
    EXPECT_EQ(bus.in(kCom1), 'k') << c.label;
    EXPECT_LE(sent, c.most_bytes) << c.label;
  }
}

}  // namespace
