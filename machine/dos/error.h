#pragma once
// Failures of the machine's services, as the door sees them.
//
// A host call that fails is mapped to a DOS error code and from there to the
// door's error number, the one its error exit prints. Every service that can
// fail throws DosFailure; the door catches it once at the top.

#include <stdexcept>
#include <string>
#include <string_view>

namespace machine {

// DOS error codes (INT 21h), as find-first and friends report them.
enum class DosErrorCode : int {
  kNone = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidAccessCode = 12,
  kInvalidDrive = 15,
  kNoMoreFiles = 18,
  kNotReady = 21,
  kGeneralFailure = 31,
  kSharingViolation = 32,
  kLockViolation = 33,
  kDiskFull = 39,
  kInvalidName = 123,
};

// The door's error numbers.
enum class DoorErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kSubscriptOutOfRange = 9,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

DosErrorCode dos_error_from_errno(int host_errno);
DoorErrorNumber door_error_from_dos(DosErrorCode code);
// As door_error_from_dos(dos_error_from_errno(e)), except that a directory
// where a file is expected (EISDIR) is the path/file access error 75.
DoorErrorNumber door_error_from_errno(int host_errno);

// The file a failure concerns: as the door named it, and the host file it
// resolved to (empty when it was not resolved).
struct FilePaths {
  std::string dos;
  std::string host;
  // "C:\RA\FILES.RA (/srv/bbs/c/RA/FILES.RA)"; one of them when they agree.
  std::string describe() const;
};

class DosFailure : public std::runtime_error {
 public:
  DosFailure(DoorErrorNumber number, std::string what);
  // `cause`: what went wrong with `file`, in a sysop's words ("no such file").
  DosFailure(DoorErrorNumber number, std::string what, FilePaths file, std::string cause);
  int number() const { return static_cast<int>(number_); }
  // Empty when the failure concerns no file.
  const FilePaths& file() const { return file_; }
  const std::string& cause() const { return cause_; }

 private:
  DoorErrorNumber number_;
  FilePaths file_;
  std::string cause_;
};

// A host error in words: "no such file", "permission denied" ...
std::string cause_of_errno(int host_errno);
// A DOS error in words, for a path that did not resolve.
std::string cause_of_dos_error(DosErrorCode code);

// Throws the DosFailure for a failed host call; `call` names it (and the
// path) for the message.
[[noreturn]] void throw_host_error(std::string_view call, int host_errno);
[[noreturn]] void throw_host_error(std::string_view call, const FilePaths& file, int host_errno);
[[noreturn]] void throw_door_error(DoorErrorNumber number, std::string_view what);
// A failure of the door's own judgement about `file` ("opened read-only").
[[noreturn]] void throw_file_error(DoorErrorNumber number, std::string_view call,
                                   const FilePaths& file, std::string_view cause);

}  // namespace machine
