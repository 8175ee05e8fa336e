#pragma once
// The caller's end of a telnet line, as a client that takes up no option:
// the door's commands (IAC and what follows: an option request, a
// subnegotiation up to IAC SE) are dropped, IAC IAC is one FFh byte, and
// FFh in what the caller sends goes doubled. The stream may break anywhere.

#include <string>
#include <string_view>

namespace quiv_test {

class TelnetCommandFilter {
 public:
  // The data bytes of the next piece of the stream.
  std::string data(std::string_view bytes);

 private:
  enum class State { kData, kCommand, kOption, kSub, kSubCommand };
  State state_ = State::kData;
};

// Data for the line: every FFh doubled.
std::string TelnetEscaped(std::string_view bytes);

}  // namespace quiv_test
