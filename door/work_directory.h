#pragma once
// The call's own work directory under QUIV_DIR: the packet files, the list
// file, the packet and the received tag file live there and nowhere else, so
// that doors on other nodes never read or replace them, and nothing a caller
// sends lands where the door or the BBS reads files.
//
// It is made on first use with a fresh name (only this user may enter it)
// and removed with all it holds on every way the door ends. The door holds it
// while the call lives, so that a door that was killed, and could remove
// nothing, leaves a directory that the next start takes away.

#include <string>
#include <string_view>

#include "door/door_state.h"

namespace door {

// The work directory's DOS path, ending in "\"; made when the call has none.
// Throws DosFailure when QUIV_DIR cannot hold one.
const std::string& WorkDirectory(DoorState& state);
// A file in the work directory.
std::string WorkPath(DoorState& state, std::string_view name);
// The work directory as a host path, for command lines.
std::string WorkDirectoryHostPath(DoorState& state);
// Removes the work directory, if any; ignores every error.
void RemoveWorkDirectory(DoorState& state);
// Removes the work directories in QUIV_DIR that no living call holds (their
// doors were killed); ignores every error.
void RemoveDeadCallsWorkDirectories(DoorState& state);

// Removes the work directory when it goes out of scope, whatever way the
// door ends.
class WorkDirectoryCleanup {
 public:
  explicit WorkDirectoryCleanup(DoorState& state) : state_(state) {}
  ~WorkDirectoryCleanup() { RemoveWorkDirectory(state_); }
  WorkDirectoryCleanup(const WorkDirectoryCleanup&) = delete;
  WorkDirectoryCleanup& operator=(const WorkDirectoryCleanup&) = delete;

 private:
  DoorState& state_;
};

}  // namespace door
