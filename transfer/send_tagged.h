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

// Lists the files (name, size, total) and on Enter runs DL_COM once, "$2"
// being every file's quoted host path; ESC skips. Logs what was sent. With
// no file to send it says so for a moment.
door::Flow SendTaggedFiles(door::DoorState& state, const std::vector<TaggedFile>& files);

// "$2" of that command: the host paths quoted for the shell, one blank apart.
std::string QuotedPathList(const std::vector<std::string>& host_paths);

}  // namespace transfer
