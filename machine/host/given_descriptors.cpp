#include "machine/host/given_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace machine {
namespace {

// Beyond this no placeholders are made: a handle that high is rare, and
// holding every number below it would use up the descriptor limit.
constexpr int kHighestReserved = 255;
// Where /proc is missing, the numbers looked at one by one.
constexpr int kProbedWithoutProc = 1024;

void Note(std::map<int, mode_t>& types, int fd) {
  struct stat info {};
  if (fstat(fd, &info) == 0) types[fd] = info.st_mode & S_IFMT;
}

}  // namespace

GivenDescriptors GivenDescriptors::now() {
  GivenDescriptors given;
  if (DIR* directory = opendir("/proc/self/fd")) {
    const int own = dirfd(directory);
    while (const dirent* entry = readdir(directory)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd == own) continue;
      Note(given.types_, static_cast<int>(fd));
    }
    closedir(directory);
  } else {
    for (int fd = 0; fd < kProbedWithoutProc; ++fd) Note(given.types_, fd);
  }
  return given;
}

std::optional<mode_t> GivenDescriptors::type_of(int fd) const {
  const auto found = types_.find(fd);
  if (found == types_.end()) return std::nullopt;
  return found->second;
}

int GivenDescriptors::floor() const {
  const int highest = types_.empty() ? 2 : types_.rbegin()->first;
  return highest < 2 ? 3 : highest + 1;
}

GivenDescriptors::Reservation::Reservation(const GivenDescriptors& given) {
  const int floor = given.floor();
  if (floor - 1 > kHighestReserved) return;
  for (;;) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    if (fd >= floor) {
      ::close(fd);
      break;
    }
    placeholders_.push_back(fd);
  }
}

GivenDescriptors::Reservation::~Reservation() {
  for (const int fd : placeholders_) ::close(fd);
}

}  // namespace machine
