/*
 * Joins the program's arguments into one string and reads the executable's path from /proc.
 */
#include "machine/dos/program.h"

#include <unistd.h>

#include <vector>

namespace machine {

std::string command_tail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail.push_back(' ');
    tail += argv[i];
  }
  return tail;
}

std::string program_path() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    // readlink cuts a long path silently, so a full buffer means another try at twice the size.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace machine
