/*
 * Looks names up relative to a directory descriptor kept for the object's life, falling back to
 * whole paths where that cannot be used. A separate check asks the file system's type number
 * whether lookups there go over a network or similar layer.
 */
#include "machine/host/open_directory.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "machine/host/io.h"

namespace machine {

OpenDirectory::OpenDirectory(std::filesystem::path host) : host_(std::move(host)) {
  const std::string path = host::os_path(host_.string());
  // O_PATH needs no read permission on the directory, yet still serves as a base for fstatat. On
  // failure fd_ stays negative and lookups go by path.
  fd_ = host::retry([&] { return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
}

OpenDirectory::~OpenDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

int OpenDirectory::stat_entry(std::string_view name, struct stat& info) const {
  // The size test also guards the fixed buffer below: a name of exactly NAME_MAX bytes still
  // leaves room for the terminator.
  if (fd_ < 0 || name.size() > NAME_MAX || name.find('/') != std::string_view::npos) {
    const int result = host::stat_path((host_ / name).string(), info);
    return result == 0 ? 0 : errno;
  }
  char text[NAME_MAX + 1];  // a name on the stack: nothing allocated per lookup
  std::memcpy(text, name.data(), name.size());
  text[name.size()] = '\0';
  const int result = host::retry([&] { return ::fstatat(fd_, text, &info, 0); });
  return result == 0 ? 0 : errno;
}

bool on_network_storage(const std::filesystem::path& host) {
  struct statfs info {};
  const std::string path = host::os_path(host.string());
  if (host::retry([&] { return ::statfs(path.c_str(), &info); }) != 0) return false;
  // Made unsigned so that values with the top bit set, such as 0xFF534D42, match where long has 32
  // bits.
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE (sshfs, rclone ...)
    case 0x01021997UL:  // 9P
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x6B414653UL:  // kAFS
    case 0x73757245UL:  // Coda
    case 0x564CUL:      // NCP
    case 0x47504653UL:  // GPFS
    case 0x0BD00BD0UL:  // Lustre
      return true;
    default:
      return false;
  }
}

}  // namespace machine
