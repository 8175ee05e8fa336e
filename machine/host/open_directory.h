#pragma once
// A host directory held open for lookups relative to it: a name costs the
// kernel one component, not a walk of the whole path from the root. The
// descriptor may be shared by threads that only look names up in it.

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

namespace machine {

class OpenDirectory {
 public:
  // A directory that cannot be opened is still looked into by its path.
  explicit OpenDirectory(std::filesystem::path host);
  ~OpenDirectory();
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;

  const std::filesystem::path& host() const { return host_; }
  // The entry `name` (symbolic links followed): 0, or the errno.
  int stat_entry(std::string_view name, struct stat& info) const;

 private:
  std::filesystem::path host_;
  int fd_ = -1;
};

// Whether `host` lies on storage where every lookup is a round trip: NFS,
// SMB/CIFS, FUSE, 9P, Ceph, AFS and their kind. False when it cannot be told.
bool on_network_storage(const std::filesystem::path& host);

}  // namespace machine
