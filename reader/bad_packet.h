#pragma once
// A packet or tag file the reader cannot use. The message names the file and,
// where one is at fault, the record; the program exits with code 2.

#include <stdexcept>
#include <string>

namespace reader {

class BadPacket : public std::runtime_error {
 public:
  explicit BadPacket(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace reader
