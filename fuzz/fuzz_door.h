#pragma once
// The door's state for a fuzz target: drive C in a scratch directory of its
// own (the process's current directory is its C:\QUIV), a memory console, no
// caller line. One per target process; each input starts from fresh state.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "door/door_state.h"
#include "door/exits.h"
#include "machine/console/console.h"
#include "machine/machine.h"

namespace quiv_fuzz {

class FuzzDoor {
 public:
  FuzzDoor();
  ~FuzzDoor();
  FuzzDoor(const FuzzDoor&) = delete;
  FuzzDoor& operator=(const FuzzDoor&) = delete;

  // A new DoorState over the same machine, set up as the sample BBS's node 1
  // after QUIV.CFG and the drop files were read.
  door::DoorState& fresh_state();
  door::DoorState& state() { return *state_; }

  // Writes a file under drive C ("RA/FILES.RA"), replacing what was there.
  void put(const std::string& relative, std::span<const std::uint8_t> bytes) const;
  void put(const std::string& relative, std::string_view text) const;
  void remove(const std::string& relative) const;
  const std::filesystem::path& drive_c() const { return drive_c_; }
  // The sysop's keyboard: a key pushed here ends the next pause at once.
  machine::MemoryConsole& console() { return *console_; }

 private:
  std::filesystem::path root_;
  std::filesystem::path drive_c_;
  machine::MemoryConsole* console_ = nullptr;
  std::unique_ptr<machine::Machine> machine_;
  std::unique_ptr<door::DoorState> state_;
};

// The input as bytes.
inline std::span<const std::uint8_t> Bytes(const std::uint8_t* data, std::size_t size) {
  return {data, size};
}

// Runs a reader the way the door's top does: every failure it may throw is
// one the error exit or a start-up stop handles; anything else (a crash, a
// sanitizer report, an exception of no known kind) is the fault looked for.
template <typename Reader>
void ExpectHandled(Reader reader) {
  try {
    reader();
  } catch (const door::StartupStop&) {
  } catch (const std::exception&) {
  }
}

}  // namespace quiv_fuzz
