/*
 * Collects the descriptors that lead to the attached lines. LineDescriptors() takes the lines' own
 * first, notes the device and inode of each, then looks through /proc/self/fd for others on the
 * same file. LineIsControllingTerminal() expects such a list and compares sessions.
 */
#include "machine/line_descriptors.h"

#include <dirent.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "machine/line/coded_line.h"
#include "machine/line/host_line.h"

namespace machine {
namespace {

using FileId = std::pair<dev_t, ino_t>;

void AddLine(Line& line, std::vector<int>& fds) {
  // A coded line is represented by the descriptors of the host line beneath it.
  if (auto* coded = dynamic_cast<CodedLine*>(&line)) {
    fds.push_back(coded->host().input_fd());
    fds.push_back(coded->host().output_fd());
  } else if (auto* host = dynamic_cast<HostLine*>(&line)) {
    fds.push_back(host->input_fd());
    fds.push_back(host->output_fd());
  } else {
    fds.push_back(line.input_fd());
  }
}

}  // namespace

std::vector<int> LineDescriptors(PortBus& ports) {
  std::vector<int> fds;
  for (const std::uint16_t base : PortBus::kStandardBases) {
    if (Uart* uart = ports.uart_at(base)) AddLine(uart->line(), fds);
  }
  // A negative number means the line has no such descriptor.
  std::erase_if(fds, [](int fd) { return fd < 0; });
  std::vector<FileId> files;
  for (const int fd : fds) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) files.emplace_back(st.st_dev, st.st_ino);
  }
  if (!files.empty()) {
    // If the directory cannot be opened, the result is just the lines' own descriptors.
    if (DIR* open_fds = ::opendir("/proc/self/fd")) {
      const int own = ::dirfd(open_fds);
      while (const dirent* entry = ::readdir(open_fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are no numbers, and the descriptor of this scan, which is
        // closed below.
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        struct stat st {};
        if (::fstat(static_cast<int>(fd), &st) != 0) continue;
        if (std::find(files.begin(), files.end(), FileId(st.st_dev, st.st_ino)) != files.end()) {
          fds.push_back(static_cast<int>(fd));
        }
      }
      ::closedir(open_fds);
    }
  }
  // The scan finds the lines' own descriptors again, and unique() drops only neighbouring
  // duplicates, hence the sort.
  std::sort(fds.begin(), fds.end());
  fds.erase(std::unique(fds.begin(), fds.end()), fds.end());
  return fds;
}

bool LineIsControllingTerminal(const std::vector<int>& line_fds) {
  const pid_t session = ::getsid(0);
  // tcgetsid() fails with -1 for a terminal that is not the controlling one, and that matches no
  // session.
  return std::any_of(line_fds.begin(), line_fds.end(),
                     [session](int fd) { return ::isatty(fd) && ::tcgetsid(fd) == session; });
}

}  // namespace machine
