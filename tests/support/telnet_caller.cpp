/*
 * Sorts a telnet stream into data and commands one byte at a time, and doubles FFh for the other
 * direction. The parsing state stays in the filter between calls, so a command cut in two by a
 * read is still recognised; one filter must therefore see the pieces of a single stream in order.
 */
#include "tests/support/telnet_caller.h"

namespace quiv_test {
namespace {

constexpr unsigned char kIac = 0xFF;
constexpr unsigned char kSb = 0xFA;
constexpr unsigned char kSe = 0xF0;
constexpr unsigned char kWill = 0xFB;  // WILL, WONT, DO, DONT: 0xFB..0xFE take an option byte

}  // namespace

std::string TelnetCommandFilter::data(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kCommand;
        } else {
          out += c;
        }
        break;
      case State::kCommand:
        if (byte == kIac) {
          out += c;
          state_ = State::kData;
        } else if (byte == kSb) {
          state_ = State::kSub;
        } else if (byte >= kWill) {
          // IAC was tested first, so this is FBh..FEh and one option byte follows.
          state_ = State::kOption;
        } else {
          state_ = State::kData;  // a two-byte command (NOP, GA ...)
        }
        break;
      case State::kOption:
        state_ = State::kData;
        break;
      case State::kSub:
        if (byte == kIac) state_ = State::kSubCommand;
        break;
      case State::kSubCommand:
        // Only SE ends the subnegotiation; a doubled FFh inside it goes back to kSub, so FF FA 18
        // FF FF FF F0 is dropped whole.
        state_ = byte == kSe ? State::kData : State::kSub;
        break;
    }
  }
  return out;
}

std::string TelnetEscaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    out += c;
    if (static_cast<unsigned char>(c) == kIac) out += c;
  }
  return out;
}

}  // namespace quiv_test
