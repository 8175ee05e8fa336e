#pragma once
// The door's view of its two screens: the machine and the caller's port.

#include <cstdint>
#include <string>

#include "machine/machine.h"
#include "term/call_time.h"

namespace term {

struct Terminal {
  Terminal(machine::Machine& on, std::int16_t base = 0) : machine(on), port_base(base) {}

  machine::Machine& machine;
  // The caller's UART; 0 (or below 1) is local mode: nothing sent or read.
  std::int16_t port_base = 0;
  // The caller's bytes read from the line but not yet taken as keys, in
  // arrival order: what came together with the last key.
  std::string type_ahead;
  // The caller's time, kept at the prompts (call_time.h).
  CallTime call_time;

  bool remote() const { return port_base > 0; }
};

}  // namespace term
