/*
 * Filters COMPRESS2 subnegotiations out of a telnet stream with a state machine that carries on
 * from one call to the next. pass() copies the start of a command to its output before knowing
 * what it is, and takes it back if the option turns out to be COMPRESS2 or the input ends first.
 * Between calls held_ has one byte in kIac, two in kSubOption and none in the other states, so one
 * object must see one stream, in order.
 */
#include "machine/line/telnet_framing.h"

#include <cstring>
#include <utility>

namespace machine {
namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;
constexpr unsigned char kCompress2 = 86;

}  // namespace

std::string TelnetFraming::pass(std::string_view wire) {
  // The held bytes go to the output without being parsed again: state_ already accounts for them.
  std::string out = std::exchange(held_, {});
  out.reserve(out.size() + wire.size());
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (state_ == State::kData) {
      // Data runs up to the next IAC go as they are (a transfer's megabytes).
      const void* found = std::memchr(wire.data() + i, kIac, wire.size() - i);
      const std::size_t end =
          found == nullptr ? wire.size()
                           : static_cast<std::size_t>(static_cast<const char*>(found) - wire.data());
      out.append(wire.data() + i, end - i);
      if (end == wire.size()) break;
      i = end;
    }
    const char c = wire[i];
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kData:
        if (byte == kIac) state_ = State::kIac;
        out += c;
        break;
      case State::kIac:
        // WILL to DONT (251 to 254) take one option byte. Others, such as the second 255 of an
        // escaped data byte, end the command here.
        state_ = byte == kSb                      ? State::kSubOption
                 : byte >= kWill && byte <= kDont ? State::kOption
                                                  : State::kData;
        out += c;
        break;
      case State::kOption:
        state_ = State::kData;
        out += c;
        break;
      case State::kSubOption:
        if (byte == kCompress2) {
          // The output ends with these two bytes even if they came in an earlier call, since held_
          // was put back in front.
          out.resize(out.size() - 2);  // its IAC SB, never seen by the library
          state_ = State::kDropped;
        } else {
          state_ = State::kSub;
          out += c;
        }
        break;
      case State::kSub:
        if (byte == kIac) state_ = State::kSubIac;
        out += c;
        break;
      case State::kSubIac:
        // Only IAC SE ends the subnegotiation; an escaped 255 inside it leads back to kSub.
        state_ = byte == kSe ? State::kData : State::kSub;
        out += c;
        break;
      case State::kDropped:
        if (byte == kIac) state_ = State::kDroppedIac;
        break;
      case State::kDroppedIac:
        state_ = byte == kSe ? State::kData : State::kDropped;
        break;
    }
  }
  // IAC, or IAC SB: what follows decides whether the library may see them.
  const std::size_t hold = state_ == State::kIac ? 1 : state_ == State::kSubOption ? 2 : 0;
  // Input ending in 255 250 returns without those two; if the next call starts with 86 they
  // vanish, otherwise they lead its output.
  held_ = out.substr(out.size() - hold);
  out.resize(out.size() - hold);
  return out;
}

}  // namespace machine
