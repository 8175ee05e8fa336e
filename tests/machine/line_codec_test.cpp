/*
 * Exercises the coding between a caller's wire and the door: first the options after a line's
 * name, then LineCodec on bare byte strings, and last a coded line over a real socket or pty. Wire
 * bytes go through decode, which appends what the door should see and keeps an unfinished sequence
 * for the next call; the door's bytes leave through encode. Answers to telnet negotiation gather
 * in the codec until take_replies fetches them or encode puts them in front of its output.
 */
#include "machine/line/codec.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "machine/line/coded_line.h"
#include "machine/line/line.h"
#include "machine/line/setting.h"
#include "tests/support/pty.h"
#include "tests/support/socket_pair.h"

namespace {

using machine::LineCodec;
using machine::LineSetting;
using machine::parse_line_setting;
using namespace std::string_literals;

constexpr char kIac = '\xff';
const std::string kWillNaws = "\xff\xfb\x1f"s;
const std::string kDoNaws = "\xff\xfd\x1f"s;
// The s suffix keeps the NUL bytes, where a plain literal would end the string after \x1f. Between
// IAC SB and IAC SE stand two 16-bit numbers, high byte first: 0x0050 is 80 columns and 0x0019 is
// 25 rows.
const std::string kNawsReport = "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s;  // 80 x 25

LineSetting Telnet() {
  return parse_line_setting("fd:3,telnet");
}
LineSetting Utf8() {
  return parse_line_setting("stdio,utf8");
}

std::string Decoded(LineCodec& codec, const std::string& wire) {
  std::string door;
  codec.decode(wire, door);
  return door;
}

TEST(LineSettingTest, OptionsAfterTheLine) {
  struct Case {
    std::string value;
    std::string line;
    bool telnet;
    bool utf8;
  } cases[] = {
      {"fd:3,telnet", "fd:3", true, false},     {"stdio,utf8", "stdio", false, true},
      {"fd:3,telnet,utf8", "fd:3", true, true}, {"/dev/ttyS1", "/dev/ttyS1", false, false},
      {"stdio", "stdio", false, false},         {"", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const LineSetting setting = parse_line_setting(c.value);
    EXPECT_EQ(setting.line, c.line);
    EXPECT_EQ(setting.telnet, c.telnet);
    EXPECT_EQ(setting.utf8, c.utf8);
  }
}

TEST(LineSettingTest, AnUnknownOptionIsNamed) {
  // A trailing comma and a doubled one each leave an empty option, which counts as unknown like
  // any other word, and TELNET shows that case matters.
  for (const std::string value : {"stdio,zmodem", "fd:3,telnet,", "fd:3,TELNET", "stdio,,utf8"}) {
    SCOPED_TRACE(value);
    try {
      parse_line_setting(value);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& failure) {
      EXPECT_NE(std::string(failure.what()).find("unknown line option"), std::string::npos)
          << failure.what();
    }
  }
}

TEST(TelnetCodecTest, TheGreetingOffersEchoGoAheadSuppressionAndBinaryBothWays) {
  LineCodec codec(Telnet());
  const std::string greeting = codec.greeting();
  for (const std::string& offer :
       {"\xff\xfb\x01"s, "\xff\xfb\x03"s, "\xff\xfb\x00"s, "\xff\xfd\x00"s}) {
    EXPECT_NE(greeting.find(offer), std::string::npos);
  }
  // Four offers of three bytes make 12, so the greeting holds nothing else.
  EXPECT_EQ(greeting.size(), 12u);
}

// Literals are cut where an escape would swallow the next character: \xffb would be one hex escape
// and \02 one octal escape. Of CR CR NUL, the first CR passes bare and the second pairs with the
// NUL.
TEST(TelnetCodecTest, ReceivedBytes) {
  struct Case {
    const char* label;
    std::string wire;
    std::string door;
  } cases[] = {
      {"doubled IAC",
       "a\xff\xff"
       "b"s,
       "a\xff"
       "b"s},
      {"CR NUL",
       "1\r\0"
       "2"s,
       "1\r2"},
      {"CR LF", "1\r\n2", "1\r2"},
      {"bare CR, bare LF", "1\r2\n3", "1\r2\n3"},
      {"CR CR NUL", "\r\r\0"s, "\r\r"},
      {"window size offer and report", "x" + kWillNaws + kNawsReport + "y", "xy"},
      {"terminal type offer, go-ahead, no-op", "\xff\xfb\x18\xff\xf9\xff\xf1z"s, "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LineCodec codec(Telnet());
    EXPECT_EQ(Decoded(codec, c.wire), c.door);
    EXPECT_FALSE(codec.failed());
  }
}

// Traced: the first three pieces form WILL 31 and bring the one reply, the next three carry a
// window report cut in the middle of its closing IAC SE, then k and CR pass, the NUL after the CR
// is dropped, and two lone IACs join into one 0xff.
TEST(TelnetCodecTest, AnUnfinishedCommandOrLineEndWaitsForItsRest) {
  LineCodec codec(Telnet());
  std::string door;
  for (const std::string& piece : {"\xff"s, "\xfb"s, "\x1f"s, "\xff\xfa\x1f\x00"s,
                                   "\x50\x00\x19\xff"s, "\xf0k\r"s, "\0"s, "\xff"s, "\xff"s}) {
    codec.decode(piece, door);
  }
  EXPECT_EQ(door, "k\r\xff"s);
  EXPECT_EQ(codec.take_replies(), kDoNaws);
}

TEST(TelnetCodecTest, SentBytesDoubleIacAndLeaveTheRest) {
  LineCodec codec(Telnet());
  codec.greeting();
  EXPECT_EQ(codec.encode("\x1b[2J\xff\r\n\xc9\x00"s), "\x1b[2J\xff\xff\r\n\xc9\x00"s);
}

TEST(TelnetCodecTest, ABareCrGoesAsCrNulUntilTheClientAgreesToBinary) {
  LineCodec codec(Telnet());
  codec.greeting();
  // The last CR ends the call and still goes out as CR NUL at once; encode does not hold it back
  // to see whether an LF follows.
  EXPECT_EQ(codec.encode("1\r2\r\n3\r"),
            "1\r\0"
            "2\r\n3\r\0"s);
  EXPECT_EQ(Decoded(codec, "\xff\xfd\x00"s), "") << "DO BINARY";
  EXPECT_EQ(codec.encode("1\r2"), "1\r2");
  EXPECT_EQ(Decoded(codec, "\xff\xfe\x00"s), "") << "DONT BINARY";
  // The client must read WONT BINARY before the CR NUL, since only then does it know to drop the
  // NUL.
  EXPECT_EQ(codec.encode("1\r2"),
            "\xff\xfc\x00"
            "1\r\0"
            "2"s)
      << "WONT BINARY answered first";
}

TEST(TelnetCodecTest, TransferModeInBinaryKeepsCrNulButStillUndoublesIac) {
  LineSetting setting = parse_line_setting("fd:3,telnet,utf8");
  LineCodec codec(setting);
  EXPECT_EQ(Decoded(codec, "\xff\xfb\x00\xff\xfd\x00"s), "") << "WILL and DO BINARY";
  codec.take_replies();
  codec.set_transfer_mode(true);
  // Only the IAC pair shrinks: CR NUL stays because the client's direction is binary, and \xc3\xa9
  // stays two bytes although the line is UTF-8, since a transfer carries data and not text.
  EXPECT_EQ(Decoded(codec, "\r\0\xff\xff\r\n\xc3\xa9"s), "\r\0\xff\r\n\xc3\xa9"s);
  EXPECT_EQ(codec.encode("\xff\x82\r\0"s), "\xff\xff\x82\r\0"s);
  codec.set_transfer_mode(false);
  // Binary is still agreed, yet outside a transfer the NUL after CR goes away and \xc3\xa9 becomes
  // the single CP437 byte 0x82 again.
  EXPECT_EQ(Decoded(codec, "\r\0\xc3\xa9"s), "\r\x82");
}

// 64 KiB of zeros, deflated: what a client that starts compressing sends.
const std::string kDeflatedZeros =
    "\x78\xda\xed\xc1\x01\x01\x00\x00\x00\x80\x90\xfe\xaf\xee\x08\x0a"s + std::string(66, '\0') +
    "\x6a\x00\x0f\x00\x01"s;

// Compression the door never offered is never started, whether the client
// offers it, announces it, or both; split anywhere, what the door gets is
// the wire's own bytes, never more of them.
TEST(TelnetCodecTest, CompressionIsRefusedAndNeverInflated) {
  const std::string will = "\xff\xfb\x56"s;
  const std::string begin = "\xff\xfa\x56\xff\xf0"s;
  struct Case {
    const char* label;
    std::string wire;
    std::string door;
    std::string replies;
  } cases[] = {
      {"offered", "a" + will + "b", "ab", "\xff\xfe\x56"s},
      {"begun unasked", "a" + begin + kDeflatedZeros, "a" + kDeflatedZeros, ""},
      {"offered and begun", will + begin + kDeflatedZeros, kDeflatedZeros, "\xff\xfe\x56"s},
      {"other subnegotiations pass", begin + kNawsReport + "z" + "\xff\xff"s, "z\xff"s, ""},
  };
  for (const Case& c : cases) {
    // Both ends are included, so one of the two calls also gets an empty piece.
    for (std::size_t split = 0; split <= c.wire.size(); ++split) {
      SCOPED_TRACE(std::string(c.label) + ", split at " + std::to_string(split));
      LineCodec codec(Telnet());
      std::string door;
      codec.decode(c.wire.substr(0, split), door);
      codec.decode(c.wire.substr(split), door);
      EXPECT_EQ(door, c.door);
      EXPECT_EQ(codec.take_replies(), c.replies);
      EXPECT_FALSE(codec.failed());
    }
  }
}

// Outside binary a transfer keeps NVT rules in each direction on its own:
// a CR of data goes as CR NUL and comes in from CR NUL.
TEST(TelnetCodecTest, TransferModeFollowsNvtRulesWhereBinaryIsRefused) {
  // WILL or WONT 0 from the client settles the bytes coming in, DO or DONT 0 those going out;
  // hence the two middle cases are binary in one direction each.
  struct Case {
    const char* label;
    std::string agreed;  // the client's answers to the greeting
    std::string out;     // what "\r\n\r\xff" goes out as
    std::string in;      // what "\r\0\r\n\xff\xff" comes in as
  } cases[] = {
      {"binary refused both ways", "\xff\xfc\x00\xff\xfe\x00"s, "\r\0\n\r\0\xff\xff"s, "\r\r\n\xff"s},
      {"binary from the door only", "\xff\xfd\x00\xff\xfc\x00"s, "\r\n\r\xff\xff"s, "\r\r\n\xff"s},
      {"binary to the door only", "\xff\xfb\x00\xff\xfe\x00"s, "\r\0\n\r\0\xff\xff"s,
       "\r\0\r\n\xff"s},
      {"binary both ways", "\xff\xfb\x00\xff\xfd\x00"s, "\r\n\r\xff\xff"s, "\r\0\r\n\xff"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LineCodec codec(Telnet());
    codec.greeting();
    EXPECT_EQ(Decoded(codec, c.agreed), "");
    codec.take_replies();
    codec.set_transfer_mode(true);
    // Under NVT rules even the CR of a CR LF is data here and becomes CR NUL, giving CR NUL LF CR
    // NUL IAC IAC; outside a transfer encode leaves CR LF alone.
    EXPECT_EQ(codec.encode("\r\n\r\xff"s), c.out);
    const std::string wire = "\r\0\r\n\xff\xff"s;
    std::string door;
    // One byte a call, so a CR or IAC has to be remembered across calls. Without binary, CR NUL
    // turns into CR but CR LF keeps its LF, which ordinary decoding drops.
    for (const char byte : wire) codec.decode(std::string(1, byte), door);
    EXPECT_EQ(door, c.in);
  }
}

TEST(TelnetCodecTest, AnEndlessSubnegotiationIsAFailure) {
  LineCodec codec(Telnet());
  const std::string garbage = "\xff\xfa\x18" + std::string(64 * 1024, 'g');
  EXPECT_EQ(Decoded(codec, garbage), "");
  EXPECT_TRUE(codec.failed());
}

TEST(Utf8CodecTest, TheDoorsCp437GoesOutAsUtf8WithSequencesUnchanged) {
  LineCodec codec(Utf8());
  EXPECT_EQ(codec.encode("\x1b[1;37;44m\xc9\xcd\xbb\r\n\xb0\x82\x9c"), "\x1b[1;37;44m╔═╗\r\n░é£");
}

// What has no CP437 byte vanishes without a substitute. A lead byte cut off by another character
// is dropped but that character is kept: \xc3r gives r and \xe2\x94s gives s.
TEST(Utf8CodecTest, Utf8KeysComeInAsCp437) {
  struct Case {
    const char* label;
    std::string wire;
    std::string door;
  } cases[] = {
      {"ASCII and an ESC sequence", "a\x1b[A", "a\x1b[A"},
      {"é ü £", "é ü £", "\x82 \x81 \x9c"},
      {"no CP437 form: € and an emoji", "x€y😀z", "xyz"},
      {"stray continuation and cut-off lead bytes", "\x80q\xc3r\xe2\x94s", "qrs"},
      {"CR NUL is not telnet's here", "\r\0"s, "\r\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LineCodec codec(Utf8());
    EXPECT_EQ(Decoded(codec, c.wire), c.door);
  }
  LineCodec codec(Utf8());
  std::string door;
  for (const char byte : std::string("═")) codec.decode(std::string(1, byte), door);
  EXPECT_EQ(door, "\xcd") << "a character split over reads";
}

// The caller's side of a socket: what the door sent so far.
std::string Drain(int fd) {
  std::string received;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  // Quiet for 200 ms counts as the end. The break is needed too: after a hang-up poll keeps
  // reporting the descriptor ready, and the loop would spin.
  while (poll(&p, 1, 200) > 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return received;
}

int NextByte(machine::Line& line) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // Reading comes before polling because the line may already hold decoded bytes that the
    // descriptor no longer shows. A wake-up may also bring no whole byte, so the loop tries again.
    const int byte = line.read_byte();
    if (byte >= 0 || !line.carrier()) return byte;
    pollfd p{line.input_fd(), POLLIN, 0};
    poll(&p, 1, 100);
  }
  return -1;
}

TEST(CodedLineTest, ATelnetSocketNegotiatesAndShowsTheDoorOnlyWholeBytes) {
  quiv_test::SocketPair sockets;
  auto line = machine::open_line(sockets.setting() + ",telnet");
  EXPECT_EQ(Drain(sockets.caller).size(), 12u) << "the greeting";

  ASSERT_EQ(write(sockets.caller, "\xff", 1), 1);
  pollfd p{line->input_fd(), POLLIN, 0};
  // Waits until the byte has arrived, so the -1 below comes from the codec holding it and not from
  // an empty socket.
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_EQ(line->read_byte(), -1) << "half an IAC pair is no byte";
  EXPECT_FALSE(line->holds_input());
  // Cut after \xff because a and b are hex digits. The first byte completes the pair begun above,
  // and the last three are an offer.
  ASSERT_EQ(write(sockets.caller,
                  "\xff"
                  "ab\xff\xfb\x1f",
                  6),
            6);
  EXPECT_EQ(NextByte(*line), 0xFF);
  EXPECT_TRUE(line->holds_input());
  EXPECT_EQ(NextByte(*line), 'a');
  EXPECT_EQ(NextByte(*line), 'b');
  EXPECT_EQ(Drain(sockets.caller), kDoNaws) << "answered at once";

  line->write_all("\xff!");
  EXPECT_EQ(Drain(sockets.caller), "\xff\xff!");

  ASSERT_EQ(write(sockets.caller, "z", 1), 1);
  sockets.hang_up();
  EXPECT_EQ(NextByte(*line), 'z') << "sent before the close";
  EXPECT_EQ(NextByte(*line), -1);
  EXPECT_FALSE(line->carrier());
}

TEST(CodedLineTest, GarbageFromTheClientIsALostCarrier) {
  quiv_test::SocketPair sockets;
  auto line = machine::open_line(sockets.setting() + ",telnet");
  const std::string garbage = "\xff\xfa\x18" + std::string(40 * 1024, 'g');
  std::size_t sent = 0;
  while (sent < garbage.size() && line->carrier()) {
    // The same thread sends and reads, so a blocking send on a full socket would hang; whatever
    // does not fit is tried again after read_byte has drained some.
    const ssize_t n =
        send(sockets.caller, garbage.data() + sent, garbage.size() - sent, MSG_DONTWAIT);
    if (n > 0) sent += static_cast<std::size_t>(n);
    EXPECT_EQ(line->read_byte(), -1);
  }
  EXPECT_FALSE(line->carrier());
}

}  // namespace

namespace {

// A caller's UTF-8 terminal on a terminal line: é typed there is the door's
// CP437 é.
TEST(CodedLineTest, AUtf8KeyOnATerminalLineArrivesAsItsCp437Byte) {
  quiv_test::Pty pty;
  pty.set_raw();
  auto line = machine::open_line(pty.slave_path() + ",utf8");
  pty.write("é\x1b[A");
  std::string keys;
  // Five bytes are typed but four arrive: é shrinks to one, and ESC [ A stays three.
  while (keys.size() < 4) {
    const int byte = NextByte(*line);
    if (byte < 0) break;
    keys += static_cast<char>(byte);
  }
  EXPECT_EQ(keys, "\x82\x1b[A");
  line->write_all("\xc9\xcd\xbb");
  EXPECT_EQ(pty.read_available(5000), "╔═╗");
}

}  // namespace
