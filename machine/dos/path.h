#pragma once
// DOS path resolution over the host file system.
//
// "C:\RA\FILES.RA" goes through the drive table; a path without a drive is a
// host path, absolute or relative to the current directory. Both "\" and "/"
// separate components. Each component matches as on DOS: an exact name first,
// else the first ASCII case-insensitive match in the directory (in byte order
// when several exist). A name that does not exist yet keeps the spelling it
// was given (for creating files).
//
// Rules of a drive path: "C:RA\X" counts from the drive's root like "C:\RA\X";
// "." and ".." are resolved by name and never climb above the drive's root.
// A host path's ".." is left to the host. A path ends at its first NUL, as
// DOS reads it.
//
// A path that exists in its exact spelling costs one stat; only other
// spellings need the directory's listing (cached while Dos keeps listings).

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "machine/dos/dir_listing.h"
#include "machine/dos/drives.h"
#include "machine/dos/error.h"
#include "machine/dos/short_name.h"

namespace machine {

struct Resolution {
  std::filesystem::path host;  // valid when error is kNone, else the best guess
  DosErrorCode error = DosErrorCode::kNone;
  bool exists = false;         // the last component names an existing entry
  bool is_directory = false;   // ... and that entry is a directory
};

// One name looked up in a host directory.
struct DirectoryEntry {
  std::string name;        // the entry's own spelling when found, else as asked
  bool found = false;
  std::string dos_name;    // set when found by its mangled name: that name, upper-cased
  struct stat info {};     // of the entry (symbolic links followed) when found
  DosErrorCode error = DosErrorCode::kNone;  // the directory could not be searched
};

class PathResolver {
 public:
  explicit PathResolver(const DriveTable& drives, ListingCache* listings = nullptr)
      : drives_(drives), listings_(listings) {}

  // Every directory component must exist (else kPathNotFound, also for an
  // unmapped drive). The last component is matched case-insensitively when an
  // entry exists; otherwise it keeps its spelling and `exists` is false. A
  // path that ends in a separator, "." or ".." names its directory.
  Resolution resolve(std::string_view dos_path) const;

  // Splits a path into its directory part (resolved) and its last component
  // (left as written, for wildcard matching; "" when the path names a
  // directory).
  Resolution resolve_directory_of(std::string_view dos_path, std::string* last_component) const;
  // The host path that resolve() gives when every component exists as
  // spelled (an exact name wins at each step); nothing is looked up. nullopt
  // for a path that names a directory or has no drive to go to.
  std::optional<std::filesystem::path> as_spelled(std::string_view dos_path) const;

  // Looks `name` up in `directory` ("" = the current directory): the exact
  // spelling first, then the other cases, then (for a name with a "~") the
  // entry whose mangled name it is.
  DirectoryEntry lookup(const std::filesystem::path& directory, std::string_view name) const;
  // Whether listings are being kept; then listing() reads each directory once.
  bool keeps_listings() const { return listings_ != nullptr && listings_->held(); }
  // The directory's listing, through the cache when there is one.
  ListingResult listing(const std::filesystem::path& directory) const;

 private:
  const DriveTable& drives_;
  ListingCache* listings_;
};

// ASCII case-insensitive comparison, as DOS compares names.
bool dos_names_equal(std::string_view a, std::string_view b);
bool has_dos_wildcards(std::string_view name);
// DOS wildcard match of an 8.3 name against a pattern with "*" and "?", as
// find-first compares them: name and extension apart, "*" filling the rest of
// its part, "?" also matching the blank after a short part. So "*" alone
// matches only names without an extension, "*.*" every name.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);
// Quotes a host path for /bin/sh.
std::string shell_quote(std::string_view text);

}  // namespace machine
