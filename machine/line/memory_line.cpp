/*
 * Hands out pushed bytes in order, as values 0 to 255.
 */
#include "machine/line/line.h"

namespace machine {

int MemoryLine::read_byte() {
  if (input_.empty()) return -1;
  const auto byte = static_cast<unsigned char>(input_.front());
  input_.pop_front();
  return byte;
}

}  // namespace machine
