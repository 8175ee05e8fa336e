// Directory services of the Dos: a private directory, a tree removed, a rename.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "machine/dos/files.h"
#include "machine/host/io.h"

namespace machine {
namespace {

// Empties the directory open at `fd` (which it closes) without following
// any link; returns the first errno, 0 when all went.
int empty_directory(int fd) {
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    const int error = errno;
    host::close_fd(fd);
    return error;
  }
  int first_error = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
    if (errno == EISDIR || errno == EPERM) {
      const int child = ::openat(fd, name.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      int error = child < 0 ? errno : empty_directory(child);
      if (error == 0 && ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) error = errno;
      if (first_error == 0) first_error = error;
    } else if (first_error == 0) {
      first_error = errno;
    }
  }
  ::closedir(listing);
  return first_error;
}

// Long enough for another process to make its directory or finish a sweep;
// short, as nothing else waits for it.
constexpr std::chrono::milliseconds kParentHoldWait(2000);

}  // namespace

DosErrorCode Dos::make_held_directory(std::string_view path, DirectoryHold& hold) const {
  std::string name;
  const Resolution parent = resolver_.resolve_directory_of(path, &name);
  if (parent.error != DosErrorCode::kNone) return parent.error;
  // Without the parent's hold (a host that cannot lock) the directory is
  // made all the same: it is held at once after.
  const DirectoryHold parent_hold = DirectoryHold::take(parent.host, kParentHoldWait);
  const DosErrorCode made = make_private_directory(path);
  if (made != DosErrorCode::kNone) return made;
  hold = DirectoryHold::take(parent.host / resolver_.lookup(parent.host, name).name,
                             std::chrono::milliseconds(0));
  return DosErrorCode::kNone;
}

void Dos::remove_unheld_directories(std::string_view parent, std::string_view pattern) const {
  const Resolution directory = resolver_.resolve(parent);
  if (directory.error != DosErrorCode::kNone || !directory.is_directory) return;
  const DirectoryHold parent_hold = DirectoryHold::take(directory.host, kParentHoldWait);
  if (!parent_hold.held()) return;  // someone is making one now, or nothing can be held here
  std::vector<std::string> names;
  scan_directory(directory.host, [&](std::string_view name) {
    if (dos_wildcard_match(pattern, name)) names.emplace_back(name);
  });
  std::string separated(parent);
  if (!separated.ends_with('\\') && !separated.ends_with('/')) separated += '\\';
  for (const std::string& name : names) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(directory.host / name, error);
    if (!std::filesystem::is_directory(status)) continue;
    // Held by nobody: its holder has ended. The hold is kept while it goes.
    const DirectoryHold dead =
        DirectoryHold::take(directory.host / name, std::chrono::milliseconds(0));
    if (dead.held()) remove_tree(separated + name);
  }
}

DosErrorCode Dos::make_private_directory(std::string_view path) const {
  std::string name;
  const Resolution parent = resolver_.resolve_directory_of(path, &name);
  if (parent.error != DosErrorCode::kNone) return parent.error;
  if (name.empty() || has_dos_wildcards(name)) return DosErrorCode::kInvalidName;
  if (resolver_.lookup(parent.host, name).found) return DosErrorCode::kAccessDenied;
  const std::string host = (parent.host / name).string();
  if (host::retry([&] { return ::mkdir(host.c_str(), 0700); }) != 0) {
    return errno == EEXIST ? DosErrorCode::kAccessDenied : dos_error_from_errno(errno);
  }
  listings_.forget(parent.host);
  return DosErrorCode::kNone;
}

DosErrorCode Dos::remove_tree(std::string_view path) const {
  std::string name;
  const Resolution parent = resolver_.resolve_directory_of(path, &name);
  if (parent.error != DosErrorCode::kNone) return parent.error;
  const DirectoryEntry entry = resolver_.lookup(parent.host, name);
  if (entry.error != DosErrorCode::kNone) return entry.error;
  if (!entry.found) return DosErrorCode::kPathNotFound;
  const std::string host = (parent.host / entry.name).string();
  const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return dos_error_from_errno(errno);
  int error = empty_directory(fd);
  if (::rmdir(host.c_str()) != 0 && error == 0) error = errno;
  listings_.forget(parent.host);
  return error == 0 ? DosErrorCode::kNone : dos_error_from_errno(error);
}

DosErrorCode Dos::rename_file(std::string_view from, std::string_view to) const {
  const Resolution source = resolver_.resolve(from);
  if (source.error != DosErrorCode::kNone) return source.error;
  if (!source.exists) return DosErrorCode::kFileNotFound;
  if (source.is_directory) return DosErrorCode::kAccessDenied;
  const Resolution target = resolver_.resolve(to);
  if (target.error != DosErrorCode::kNone) return target.error;
  if (target.is_directory) return DosErrorCode::kAccessDenied;
  if (::rename(source.host.c_str(), target.host.c_str()) != 0) return dos_error_from_errno(errno);
  listings_.forget(source.host.parent_path());
  listings_.forget(target.host.parent_path());
  return DosErrorCode::kNone;
}

}  // namespace machine
