#pragma once
// DOS path resolution over the host file system.
//
// "C:\RA\FILES.RA" goes through the drive table; a path without a drive is a
// host path, absolute or relative to the current directory. Both "\" and "/"
// separate components. Each component matches as on DOS: an exact name first,
// else the first ASCII case-insensitive match in the directory. A name that
// does not exist yet keeps the spelling it was given (for creating files).

#include <filesystem>
#include <string>
#include <string_view>

#include "machine/dos_error.h"
#include "machine/drives.h"

namespace machine {

struct Resolution {
  std::filesystem::path host;  // valid when error is kNone, else the best guess
  DosErrorCode error = DosErrorCode::kNone;
  bool exists = false;         // the last component names an existing entry
};

class PathResolver {
 public:
  explicit PathResolver(const DriveTable& drives) : drives_(drives) {}

  // Every directory component must exist (else kPathNotFound, also for an
  // unmapped drive). The last component is matched case-insensitively when an
  // entry exists; otherwise it keeps its spelling and `exists` is false.
  Resolution resolve(std::string_view dos_path) const;

  // Splits a path into its directory part (resolved) and its last component
  // (left as written, for wildcard matching).
  Resolution resolve_directory_of(std::string_view dos_path, std::string* last_component) const;

 private:
  const DriveTable& drives_;
};

// ASCII case-insensitive comparison, as DOS compares names.
bool dos_names_equal(std::string_view a, std::string_view b);
// DOS wildcard match of one name against a pattern with "*" and "?".
bool dos_wildcard_match(std::string_view pattern, std::string_view name);
// Quotes a host path for /bin/sh.
std::string shell_quote(std::string_view text);

}  // namespace machine
