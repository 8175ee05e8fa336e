/*
 * Writes the bytes to a temporary file beside the target, sets its mode, flushes it and renames it
 * into place. The order matters: the target's name is touched only by the last step, so an earlier
 * failure leaves the old file as it was.
 */
#include "machine/host/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "machine/host/io.h"

namespace machine {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

mode_t NewFileMode() {
  // The umask can be read only by setting it, so it is put straight back.
  const mode_t mask = umask(0);
  umask(mask);
  return 0644 & ~mask;
}

}  // namespace

void replace_file(const std::filesystem::path& path, std::string_view bytes, ReplaceMode how) {
  // A leading dot and the X's make a name that is no DOS name: the door's
  // directory searches never see it.
  std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) Fail("cannot create a temporary file for", path);
  const auto give_up = [&](const std::string& what) {
    // close and unlink may change errno, which Fail reads for the exception.
    const int saved = errno;
    close(fd);
    unlink(temporary.c_str());
    errno = saved;
    Fail(what, path);
  };
  struct stat old_info {};
  const bool keep = how == ReplaceMode::kKeepPermissions && lstat(path.c_str(), &old_info) == 0 &&
                    S_ISREG(old_info.st_mode);
  const mode_t mode = keep ? (old_info.st_mode & 0777) : NewFileMode();
  // mkstemp creates the file as 0600, and fchmod ignores the umask, hence NewFileMode applies it:
  // 027 gives 0640.
  if (fchmod(fd, mode) != 0) give_up("cannot set the permissions of");
  if (host::write_all(fd, bytes.data(), bytes.size()) < 0) give_up("cannot write");
  if (fsync(fd) != 0) give_up("cannot write");
  // give_up is not used from here on, as it would close the descriptor a second time.
  if (close(fd) != 0) {
    const int saved = errno;
    unlink(temporary.c_str());
    errno = saved;
    Fail("cannot write", path);
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    unlink(temporary.c_str());
    errno = saved;
    Fail("cannot rename the new file to", path);
  }
}

}  // namespace machine
