#pragma once
// The door's view of its two screens: the machine and the caller's port.

#include <cstdint>

#include "machine/machine.h"

namespace term {

struct Terminal {
  machine::Machine& machine;
  // The caller's UART; 0 (or below 1) is local mode: nothing sent or read.
  std::int16_t port_base = 0;

  bool remote() const { return port_base > 0; }
};

}  // namespace term
