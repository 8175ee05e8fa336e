/*
 * Opens, looks up and deletes files named by DOS paths. Opens for reading and opens of existing
 * binary files first try the path as spelled; failing that, the path is resolved, resolution
 * errors and directories are thrown, and the resolved host file is opened. The descriptor goes to
 * a reader, writer or binary file along with both names for later messages. The const methods
 * share cached directory listings, so creating or deleting a file must drop the listing of its
 * directory.
 */
#include "machine/dos/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "machine/host/io.h"

namespace machine {
namespace {

// The DOS path up to a NUL, as DOS would read it, and its host file.
FilePaths describe(std::string_view dos_path, const std::filesystem::path& host) {
  // "A.TXT\0junk" gives "A.TXT"; without a NUL, find returns npos and substr keeps the whole path.
  return {std::string(dos_path.substr(0, dos_path.find('\0'))), host.string()};
}

int link_flags(Links links) { return links == Links::kRefuse ? O_NOFOLLOW : 0; }

std::filesystem::path directory_of(const std::filesystem::path& file) {
  return file.parent_path();  // "" for a name in the current directory
}

// Opens `host` when it is a regular file; else -1 with nothing left open.
int open_regular(const std::filesystem::path& host, int flags,
                 std::optional<std::uint64_t>& length) {
  // Non-blocking so that a FIFO in its place cannot hang the open.
  const int fd = host::open_file(host.string(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  // Checking the open descriptor rather than the path leaves no gap in which the file could be
  // swapped.
  if (host::fstat_fd(fd, info) != 0 || !S_ISREG(info.st_mode)) {
    host::close_fd(fd);
    return -1;
  }
  length = static_cast<std::uint64_t>(info.st_size);
  return fd;
}

}  // namespace

// drives_ and listings_ are declared before resolver_, so both exist when it is built and outlive
// it; keep that order. The resolver must be given the member, since the parameter has been moved
// from.
Dos::Dos(DriveTable drives) : drives_(std::move(drives)), resolver_(drives_, &listings_) {}

// Does not look at resolution.exists, so a file that is yet to be made gets a path too.
std::filesystem::path Dos::host_path(std::string_view dos_path) const {
  const Resolution resolution = resolver_.resolve(dos_path);
  if (resolution.error != DosErrorCode::kNone) {
    throw_file_error(door_error_from_dos(resolution.error), "", describe(dos_path, resolution.host),
                     cause_of_dos_error(resolution.error));
  }
  return resolution.host;
}

Resolution Dos::resolve_for_open(std::string_view path) const {
  Resolution resolution = resolver_.resolve(path);
  if (resolution.error != DosErrorCode::kNone) {
    throw_file_error(door_error_from_dos(resolution.error), "open",
                     describe(path, resolution.host), cause_of_dos_error(resolution.error));
  }
  if (resolution.is_directory) {
    throw_file_error(DoorErrorNumber::kPathFileAccessError, "open",
                     describe(path, resolution.host), "a directory, not a file");
  }
  return resolution;
}

int Dos::open_resolved(std::string_view path, const Resolution& resolution, int flags,
                       std::optional<std::uint64_t>* length) const {
  // Non-blocking only for the open itself, so that a FIFO cannot hang it.
  const int fd = host::open_file(resolution.host.string(),
                                 flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    int error = errno;
    // With O_CREAT a missing file is no error in itself, so ENOENT points to a missing directory;
    // ENOTDIR makes the door see 76 rather than 53.
    if (error == ENOENT && (flags & O_CREAT) != 0) error = ENOTDIR;  // its directory went
    throw_host_error("open", describe(path, resolution.host), error);
  }
  struct stat info {};
  const bool known = host::fstat_fd(fd, info) == 0;
  if (known) {
    // A FIFO would keep a reader waiting for ever; writing to one is fine.
    const bool reads = (flags & O_ACCMODE) != O_WRONLY;
    if (S_ISDIR(info.st_mode) || (reads && S_ISFIFO(info.st_mode))) {
      // Closed by hand because no object owns the descriptor yet; the throw would otherwise leak
      // it.
      host::close_fd(fd);
      throw_file_error(DoorErrorNumber::kPathFileAccessError, "open",
                       describe(path, resolution.host),
                       S_ISDIR(info.st_mode) ? "a directory, not a file" : "a FIFO, not a file");
    }
    if (length != nullptr) *length = static_cast<std::uint64_t>(info.st_size);
  }
  // Regular files ignore O_NONBLOCK; anything else gets blocking reads back.
  if (!known || !S_ISREG(info.st_mode)) {
    // The other status flags, O_APPEND among them, are kept; if fcntl fails, the descriptor is
    // still returned and stays non-blocking.
    const int status = fcntl(fd, F_GETFL);
    if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  // A listing read before the creation lacks the new name; opening a file that already existed
  // leaves it valid.
  if (!resolution.exists && (flags & O_CREAT) != 0) {
    listings_.forget(directory_of(resolution.host));
  }
  return fd;
}

int Dos::open_as_spelled(std::string_view path, int flags, FilePaths& name,
                         std::optional<std::uint64_t>& length) const {
  const std::optional<std::filesystem::path> spelled = resolver_.as_spelled(path);
  // name and length are written only when a descriptor is returned, so a failed try leaves both
  // for the long way to fill.
  if (!spelled) return -1;
  const int fd = open_regular(*spelled, flags, length);
  if (fd >= 0) name = describe(path, *spelled);
  return fd;
}

TextReader Dos::open_text_read(std::string_view path) const {
  FilePaths name;
  std::optional<std::uint64_t> length;
  if (const int fd = open_as_spelled(path, O_RDONLY, name, length); fd >= 0) {
    return TextReader(fd, std::move(name));
  }
  const Resolution resolution = resolve_for_open(path);
  return TextReader(open_resolved(path, resolution, O_RDONLY), describe(path, resolution.host));
}

TextWriter Dos::open_text_write(std::string_view path, Links links) const {
  const Resolution resolution = resolve_for_open(path);
  return TextWriter(open_resolved(path, resolution,
                                  O_WRONLY | O_CREAT | O_TRUNC | link_flags(links)),
                    describe(path, resolution.host));
}

TextWriter Dos::open_text_append(std::string_view path) const {
  const Resolution resolution = resolve_for_open(path);
  // O_APPEND makes the host place each write at the current end, even when another process has
  // extended the file.
  return TextWriter(open_resolved(path, resolution, O_WRONLY | O_CREAT | O_APPEND),
                    describe(path, resolution.host));
}

std::optional<BinaryFile> Dos::open_binary(std::string_view path, CreateMode mode,
                                           Links links) const {
  FilePaths name;
  std::optional<std::uint64_t> length;
  if (mode == CreateMode::kNever) {
    // No O_CREAT or O_TRUNC here, so a try that ends in -1 has neither made nor emptied a file.
    if (const int fd = open_as_spelled(path, O_RDWR | link_flags(links), name, length); fd >= 0) {
      return BinaryFile(fd, std::move(name), /*read_only=*/false, length);
    }
  }
  const Resolution resolution = resolve_for_open(path);
  name = describe(path, resolution.host);
  // name is moved only after open_resolved returns; when that throws, name is still intact for the
  // read-only retry below. length is reset so that nothing from an earlier try survives.
  auto open = [&](int flags, bool read_only = false) {
    length.reset();
    const int fd = open_resolved(path, resolution, flags | link_flags(links), &length);
    return BinaryFile(fd, std::move(name), read_only, length);
  };
  switch (mode) {
    case CreateMode::kIfMissing:
      return open(O_RDWR | O_CREAT);
    case CreateMode::kTruncate:
      return open(O_RDWR | O_CREAT | O_TRUNC);
    case CreateMode::kNever:
      break;
  }
  if (!resolution.exists) return std::nullopt;
  try {
    return open(O_RDWR);
  } catch (const DosFailure& failure) {
    if (failure.number() == static_cast<int>(DoorErrorNumber::kFileNotFound)) {
      return std::nullopt;  // gone since it was looked up
    }
    // EACCES, EPERM and EROFS arrive here as 70, and so do sharing and lock errors; only that
    // number goes on to the retry.
    if (failure.number() != static_cast<int>(DoorErrorNumber::kPermissionDenied)) throw;
  }
  // Files the host lets us only read (a read-only share, say) are still read.
  return open(O_RDONLY, /*read_only=*/true);
}

std::optional<BinaryFile> Dos::open_binary_read(std::string_view path) const {
  FilePaths name;
  std::optional<std::uint64_t> length;
  if (const int fd = open_as_spelled(path, O_RDONLY, name, length); fd >= 0) {
    return BinaryFile(fd, std::move(name), /*read_only=*/true, length);
  }
  const Resolution resolution = resolve_for_open(path);
  if (!resolution.exists) return std::nullopt;
  try {
    length.reset();
    const int fd = open_resolved(path, resolution, O_RDONLY, &length);
    return BinaryFile(fd, describe(path, resolution.host), /*read_only=*/true, length);
  } catch (const DosFailure& failure) {
    if (failure.number() == static_cast<int>(DoorErrorNumber::kFileNotFound)) {
      return std::nullopt;  // gone since it was looked up
    }
    throw;
  }
}

DirectoryEntry Dos::lookup_in(const OpenDirectory& directory, std::string_view name) const {
  DirectoryEntry entry;
  if (directory.stat_entry(name, entry.info) == 0) {
    entry.name = name;
    entry.found = true;
    return entry;
  }
  // Another spelling, or an error: the long way gives both their answers.
  return resolver_.lookup(directory.host(), name);
}

DosErrorCode Dos::delete_file(std::string_view path) const {
  std::string name;
  const Resolution directory = resolver_.resolve_directory_of(path, &name);
  if (directory.error != DosErrorCode::kNone) return directory.error;
  // The name is checked before the lookup, so a pattern such as *.TXT deletes nothing.
  if (name.empty() || has_dos_wildcards(name)) return DosErrorCode::kFileNotFound;
  const DirectoryEntry entry = resolver_.lookup(directory.host, name);
  if (entry.error != DosErrorCode::kNone) return entry.error;
  if (!entry.found) return DosErrorCode::kFileNotFound;
  if (S_ISDIR(entry.info.st_mode)) return DosErrorCode::kAccessDenied;
  const std::string host = (directory.host / entry.name).string();
  if (host::retry([&] { return ::unlink(host.c_str()); }) != 0) {
    return dos_error_from_errno(errno);
  }
  // Done only after unlink has succeeded; a kept listing would otherwise go on offering the
  // deleted name.
  listings_.forget(directory.host);
  return DosErrorCode::kNone;
}

}  // namespace machine
