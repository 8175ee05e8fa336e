/*
 * Turns host failures into the error numbers a door sees. An errno becomes a DOS error code first
 * and a door number second, so both tables must cover a condition for it to come out specific. The
 * throwing functions meet in DosFailure, which carries the number and a text for people;
 * throw_door_error skips the tables because its caller already has the number. Nothing here keeps
 * state.
 */
#include "machine/dos_error.h"

#include <cerrno>
#include <cstring>

namespace machine {

DosErrorCode dos_error_from_errno(int host_errno) {
  switch (host_errno) {
    case 0:
      return DosErrorCode::kNone;
    case ENOENT:
      return DosErrorCode::kFileNotFound;
    case ENOTDIR:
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
    // Not a POSIX errno, so the label is compiled only where the host defines it.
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
    // Success has no door number: errno 0 becomes kNone and then kDeviceIoError, so convert only
    // after a call has failed.
    case DosErrorCode::kNone:
    case DosErrorCode::kGeneralFailure:
      break;
  }
  return DoorErrorNumber::kDeviceIoError;
}

DoorErrorNumber door_error_from_errno(int host_errno) {
  // Must come before the DOS step, where EISDIR merges with EACCES into kAccessDenied and would
  // come out as kPermissionDenied.
  if (host_errno == EISDIR) return DoorErrorNumber::kPathFileAccessError;
  return door_error_from_dos(dos_error_from_errno(host_errno));
}

DosFailure::DosFailure(DoorErrorNumber number, std::string what)
    : std::runtime_error(std::move(what)), number_(number) {}

// The errno arrives by value, so building the strings cannot disturb it.
void throw_host_error(std::string_view call, int host_errno) {
  std::string what(call);
  what += ": ";
  what += std::strerror(host_errno);
  throw DosFailure(door_error_from_errno(host_errno), std::move(what));
}

// Folds the path into the call text: "open", "/a" and ENOENT give "open /a: " and the host's
// wording.
void throw_host_error(std::string_view call, std::string_view path, int host_errno) {
  std::string what(call);
  what += " ";
  what += path;
  throw_host_error(what, host_errno);
}

void throw_door_error(DoorErrorNumber number, std::string_view what) {
  throw DosFailure(number, std::string(what));
}

}  // namespace machine
