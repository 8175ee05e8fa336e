#pragma once
// The telnet framing of the caller's bytes, followed ahead of the telnet
// library: a subnegotiation of compression (COMPRESS2) is taken out before
// the library sees it, since the library would start inflating what follows
// although the door never agreed to it. Everything else passes unchanged.

#include <string>
#include <string_view>

namespace machine {

class TelnetFraming {
 public:
  // The wire bytes the library may see; the start of a command whose option
  // is not known yet waits here for its next byte.
  std::string pass(std::string_view wire);

 private:
  enum class State { kData, kIac, kOption, kSubOption, kSub, kSubIac, kDropped, kDroppedIac };
  State state_ = State::kData;
  std::string held_;
};

}  // namespace machine
