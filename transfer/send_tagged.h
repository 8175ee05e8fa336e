#pragma once
// SEND_TAGGED=yes: for a BBS whose own download reads no RemoteAccess tag
// list, the door sends the tagged files itself right after an accepted tag
// file, in one ZMODEM batch through DL_COM.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_state.h"
#include "door/flow.h"

namespace transfer {

struct TaggedFile {
  std::string name;      // as the directory search reports it
  std::uint32_t size = 0;
  std::string dos_path;  // the area path and the name
};

// The tag file's files that TAGLIST.RA would list: the caller's level
// reaches the area's download level and the file is in the area's
// directory. A file tagged twice is offered once.
std::vector<TaggedFile> TaggedFilesToSend(door::DoorState& state, const std::string& tag_file_name);

inline constexpr std::string_view kNothingToSend = "None of the tagged files can be sent.";
inline constexpr int kNothingToSendPauseMs = 3000;

// Lists the files (name, size, total) and on Enter runs DL_COM, "$2" being
// the shell's "$@": the files' host paths as its positional parameters, so
// that no command line has to hold them. As many as the host lets one
// command have go in one batch (usually all of them; more batches, one
// after the other, only past that). ESC skips. Logs what was sent. With no
// file to send it says so for a moment.
door::Flow SendTaggedFiles(door::DoorState& state, const std::vector<TaggedFile>& files);

// The paths in order, cut into batches whose arguments (each its length, a
// NUL and a pointer) take at most `room` bytes; a path that does not fit
// even alone is a batch of its own.
std::vector<std::vector<std::string>> ArgumentBatches(const std::vector<std::string>& paths,
                                                      std::size_t room);

}  // namespace transfer
