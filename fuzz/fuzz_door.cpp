/*
 * Sets up a scratch drive C on the host with a machine over it, and hands out door states whose
 * paths lead into it. The constructor ends with fresh_state(), so a state exists from the start.
 * Files written by put() stay on the drive from one input to the next; fresh_state() replaces the
 * DoorState and empties the console's reports, but leaves files and queued keys alone.
 */
#include "fuzz/fuzz_door.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "door/ra_data.h"
#include "machine/dos/drives.h"

namespace quiv_fuzz {
namespace fs = std::filesystem;

FuzzDoor::FuzzDoor() {
  // In memory where the host offers it: a file rewritten per input on a disk
  // costs the disk's time, not the door's.
  std::error_code error;
  const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "quiv-fuzz-XXXXXX").string();
  // mkdtemp fills in the X's in place, so it needs a writable buffer; pattern then holds the real
  // path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
  drive_c_ = root_ / "c";
  for (const char* dir : {"RA/NODE1", "QUIV", "TAGS", "FILES/ONE", "FILES/TWO"}) {
    fs::create_directories(drive_c_ / dir);
  }
  // Files for the lists and tag records to find.
  put("FILES/ONE/GAME.ZIP", "game");
  put("FILES/ONE/readme.txt", "readme");
  put("FILES/TWO/TOOLS.ARJ", "tools");
  fs::current_path(drive_c_ / "QUIV");
  machine::DriveTable drives;
  drives.map('C', drive_c_);
  auto console = std::make_unique<machine::MemoryConsole>();
  // Taken before the move below, which leaves the local pointer empty.
  console_ = console.get();
  machine_ = std::make_unique<machine::Machine>(drives, std::move(console));
  fresh_state();
}

FuzzDoor::~FuzzDoor() {
  std::error_code ignored;
  // Leaves the directory before it is deleted. The error_code overloads keep file system errors
  // from throwing out of the destructor.
  fs::current_path(root_.parent_path(), ignored);
  fs::remove_all(root_, ignored);
}

door::DoorState& FuzzDoor::fresh_state() {
  // What one input reported must not pile up over millions of them.
  console_->causes.clear();
  console_->reported.clear();
  // Frees the previous state, so references from an earlier call dangle from here on.
  state_ = std::make_unique<door::DoorState>(*machine_);
  door::DoorState& state = *state_;
  state.config.ra_dir = "C:\\RA\\";
  state.config.quiv_dir = "C:\\QUIV\\";
  state.config.tag_dir = "C:\\TAGS\\";
  state.config.method = "FBBS";
  state.caller.node_directory = "C:\\RA\\NODE1\\";
  state.caller.node_number = "1";
  state.caller.bbs_name = "Star-Base-BBS";
  state.caller.caller_name = "John Caller";
  state.caller.security_level = "100";
  door::Area one;
  one.path = "C:\\FILES\\ONE\\";
  one.name = "One";
  one.number = 1;
  // Copied from the first area, so the two differ only in the fields set below.
  door::Area two = one;
  two.path = "C:\\FILES\\TWO\\";
  two.name = "Two";
  two.number = 2;
  two.download_level = 200;  // above the caller's level
  for (door::Area* area : {&one, &two}) {
    // Pads with spaces to the fixed column width; a longer string would be cut to it.
    area->path.resize(door::kAreaColumnWidth, ' ');
    area->name.resize(door::kAreaColumnWidth, ' ');
  }
  state.areas = {one, two};
  return state;
}

void FuzzDoor::put(const std::string& relative, std::span<const std::uint8_t> bytes) const {
  const std::string path = (drive_c_ / relative).string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
  std::size_t done = 0;
  // write() may take only part of the data, so each round goes on from done. Empty input skips the
  // loop and leaves an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ::close(fd);
      throw std::system_error(errno, std::generic_category(), path);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void FuzzDoor::put(const std::string& relative, std::string_view text) const {
  put(relative, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void FuzzDoor::remove(const std::string& relative) const {
  std::error_code ignored;
  // A file that does not exist is no error here.
  fs::remove(drive_c_ / relative, ignored);
}

}  // namespace quiv_fuzz
