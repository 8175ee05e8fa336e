/*
 * Translates host errno values into DOS error codes, and those into the door's error numbers, then
 * throws them as DosFailure with a readable message. The two switches form a chain: an errno first
 * collapses to a DOS code, so distinctions lost there cannot reappear in the door's number. The
 * throwing helpers build the message from call, file and cause, and the ones given a file also
 * store paths and cause separately for the catcher.
 */
#include "machine/dos/error.h"

#include <cerrno>
#include <cstring>

namespace machine {

DosErrorCode dos_error_from_errno(int host_errno) {
  switch (host_errno) {
    case 0:
      return DosErrorCode::kNone;
    // The host reports ENOENT for a missing directory too, and nothing here can tell the two
    // apart; open_resolved therefore turns it into ENOTDIR when it was creating a file.
    case ENOENT:
      return DosErrorCode::kFileNotFound;
    case ENOTDIR:
    // On Linux, ELOOP is also what an open with O_NOFOLLOW gives on a symbolic link, so a refused
    // link ends as 76.
    case ELOOP:
      return DosErrorCode::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosErrorCode::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case EEXIST:
      return DosErrorCode::kAccessDenied;
    case EBADF:
      return DosErrorCode::kInvalidHandle;
    case EBUSY:
      return DosErrorCode::kSharingViolation;
    case EAGAIN:
    case EDEADLK:
    case ENOLCK:
      return DosErrorCode::kLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosErrorCode::kDiskFull;
    case ENAMETOOLONG:
    case EILSEQ:
      return DosErrorCode::kInvalidName;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return DosErrorCode::kNotReady;
    default:
      return DosErrorCode::kGeneralFailure;  // EIO and whatever else the host says
  }
}

DoorErrorNumber door_error_from_dos(DosErrorCode code) {
  switch (code) {
    case DosErrorCode::kFileNotFound:
    case DosErrorCode::kNoMoreFiles:
      return DoorErrorNumber::kFileNotFound;
    case DosErrorCode::kPathNotFound:
    case DosErrorCode::kInvalidDrive:
      return DoorErrorNumber::kPathNotFound;
    case DosErrorCode::kTooManyOpenFiles:
      return DoorErrorNumber::kTooManyFiles;
    case DosErrorCode::kAccessDenied:
    case DosErrorCode::kSharingViolation:
    case DosErrorCode::kLockViolation:
      return DoorErrorNumber::kPermissionDenied;
    case DosErrorCode::kInvalidHandle:
      return DoorErrorNumber::kBadFileNameOrNumber;
    case DosErrorCode::kInvalidAccessCode:
      return DoorErrorNumber::kBadFileMode;
    case DosErrorCode::kNotReady:
      return DoorErrorNumber::kDiskNotReady;
    case DosErrorCode::kDiskFull:
      return DoorErrorNumber::kDiskFull;
    case DosErrorCode::kInvalidName:
      return DoorErrorNumber::kBadFileName;
    case DosErrorCode::kNone:
    case DosErrorCode::kGeneralFailure:
      break;
  }
  // Also reached by kNone, so converting a success yields 57; test for kNone before calling.
  return DoorErrorNumber::kDeviceIoError;
}

DoorErrorNumber door_error_from_errno(int host_errno) {
  // Must come before the chain, which would turn EISDIR into kAccessDenied and then 70 instead of
  // 75.
  if (host_errno == EISDIR) return DoorErrorNumber::kPathFileAccessError;
  return door_error_from_dos(dos_error_from_errno(host_errno));
}

std::string FilePaths::describe() const {
  if (host.empty() || host == dos) return dos;
  return dos + " (" + host + ")";
}

DosFailure::DosFailure(DoorErrorNumber number, std::string what)
    : std::runtime_error(std::move(what)), number_(number) {}

DosFailure::DosFailure(DoorErrorNumber number, std::string what, FilePaths file, std::string cause)
    : std::runtime_error(std::move(what)),
      number_(number),
      file_(std::move(file)),
      cause_(std::move(cause)) {}

std::string cause_of_errno(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return "no such file";
    case ENOTDIR:
      return "no such directory";
    case EISDIR:
      return "a directory, not a file";
    case EACCES:
    case EPERM:
      return "permission denied";
    default:
      break;
  }
  // The text is copied before its first letter is lowered, to match the phrases above:
  // "Input/output error" becomes "input/output error".
  std::string words = std::strerror(host_errno);
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') words[0] = static_cast<char>(words[0] - 'A' + 'a');
  return words;
}

// kNone lands in the default too, so ask for a cause only after a resolution has failed.
std::string cause_of_dos_error(DosErrorCode code) {
  switch (code) {
    case DosErrorCode::kFileNotFound:
      return "no such file";
    case DosErrorCode::kPathNotFound:
    case DosErrorCode::kInvalidDrive:
      return "no such directory";
    case DosErrorCode::kAccessDenied:
      return "permission denied";
    case DosErrorCode::kInvalidName:
      return "a name DOS refuses";
    default:
      return "cannot be reached";
  }
}

void throw_host_error(std::string_view call, int host_errno) {
  std::string what(call);
  what += ": ";
  what += std::strerror(host_errno);
  throw DosFailure(door_error_from_errno(host_errno), std::move(what));
}

void throw_host_error(std::string_view call, const FilePaths& file, int host_errno) {
  std::string what(call);
  what += " ";
  what += file.describe();
  what += ": ";
  what += std::strerror(host_errno);
  // EACCES gives number 70, a message such as "open C:\A.TXT (/srv/c/A.TXT): Permission denied",
  // and the separate cause "permission denied".
  throw DosFailure(door_error_from_errno(host_errno), std::move(what), file,
                   cause_of_errno(host_errno));
}

void throw_door_error(DoorErrorNumber number, std::string_view what) {
  throw DosFailure(number, std::string(what));
}

void throw_file_error(DoorErrorNumber number, std::string_view call, const FilePaths& file,
                      std::string_view cause) {
  std::string what(call);
  // Dos::host_path passes an empty call, so its message starts with the file instead of a blank.
  if (!what.empty()) what += " ";
  what += file.describe();
  what += ": ";
  what += cause;
  throw DosFailure(number, std::move(what), file, std::string(cause));
}

}  // namespace machine
