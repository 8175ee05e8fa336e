#pragma once
// DOS file services: text files, record/byte files, delete and find-first,
// all addressed by DOS paths through the drive table (see path.h).
//
// Every failure of a host call throws DosFailure with the door's error number
// and a message naming the call and the path, except where a result says
// otherwise (delete_file, find_first). A directory where a file is expected
// is 75 (so is a FIFO opened for reading, which would never end), a missing
// file 53, a missing directory or unmapped drive 76.
//
// Find-first reports regular files only (symbolic links followed), in the
// order of their names, upper-cased as DOS on FAT shows them. Host names that
// are no 8.3 name are reported by their mangled short names (short_name.h),
// as DOS shows long names; names starting with "." (hidden on the host) are
// never reported. The find data block holds the attribute (attributes.h),
// the packed time and date of the last write in local time (clamped to the
// years 1980..2107), the size (4294967295 for files of 4 GiB and more) and
// the name; bytes 0..20, DOS's own search state, are zero. A search that
// finds nothing leaves the block as it was.
//
// Listings: a lookup by a name in another case, and every wildcard search,
// read the directory. During a scan keep them:
//     auto keep = dos.keep_listings();
// and each directory is read once while `keep` lives; creating or deleting a
// file through this Dos, or a change of the directory's time stamps, makes
// the next lookup read it again. Dos belongs to one thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "machine/dos/attributes.h"
#include "machine/dos/dir_listing.h"
#include "machine/dos/drives.h"
#include "machine/dos/error.h"
#include "machine/dos/find_data.h"
#include "machine/dos/path.h"
#include "machine/host/directory_hold.h"
#include "machine/host/open_directory.h"

namespace machine {

// Ends a DOS text file: what follows it is no part of the text.
inline constexpr char kDosEndOfFile = '\x1A';

// A text file opened for reading. Lines end in CR LF or a bare LF; the
// end-of-line characters are never part of a line. A Ctrl-Z ends the text,
// as in DOS text files. A line longer than kMaxLineLength comes in pieces of
// that length, so that a hostile file cannot take all memory.
class TextReader {
 public:
  static constexpr std::size_t kMaxLineLength = 1 << 20;

  // Takes the descriptor; `file` is for messages.
  explicit TextReader(int fd, FilePaths file = {});
  ~TextReader();
  TextReader(TextReader&&) noexcept;
  TextReader& operator=(TextReader&&) noexcept;

  // The next line, or nullopt at the end of the file.
  std::optional<std::string> read_line();
  // The same into `line`, whose memory is reused; false at the end.
  bool read_line(std::string& line);
  // As read_line, but reading past the end throws DosFailure 62.
  std::string read_line_or_fail();
  bool at_end();

 private:
  bool fill();
  void close_fd();
  int fd_ = -1;
  FilePaths name_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

// A text file opened for writing or appending; lines end in CR LF.
// Each write_line is one write to the host file (appends of several
// processes never interleave within a line).
class TextWriter {
 public:
  explicit TextWriter(int fd, FilePaths file = {});
  ~TextWriter();
  TextWriter(TextWriter&&) noexcept;
  TextWriter& operator=(TextWriter&&) noexcept;

  void write_line(std::string_view text);  // adds CR LF
  void close();

 private:
  int fd_ = -1;
  FilePaths name_;
};

// A file opened for fixed records or raw bytes, read and write (read only
// when the host allows no more and the file was opened with kNever; a write
// then throws 70).
class BinaryFile {
 public:
  // `length`: the file's length as the open found it, when known; it answers
  // length() until the file is written or locked.
  explicit BinaryFile(int fd, FilePaths file = {}, bool read_only = false,
                      std::optional<std::uint64_t> length = std::nullopt);
  ~BinaryFile();
  BinaryFile(BinaryFile&&) noexcept;
  BinaryFile& operator=(BinaryFile&&) noexcept;

  std::uint64_t length() const;
  // Reads up to out.size() bytes at offset; returns how many were read
  // (fewer at the end of the file; 0 past it).
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
  void write_at(std::uint64_t offset, std::span<const std::uint8_t> data);
  // Exclusive advisory lock on the whole file (fcntl), waiting for it until
  // `give_up` says so (asked every few milliseconds) or `limit` has passed.
  // Closing the file also releases it.
  enum class LockWait { kLocked, kGaveUp, kTimedOut };
  LockWait lock_exclusive(std::chrono::milliseconds limit, const std::function<bool()>& give_up);
  void unlock();
  void close();

 private:
  void close_fd();
  int fd_ = -1;
  FilePaths name_;
  bool read_only_ = false;
  mutable std::optional<std::uint64_t> length_;
};

enum class CreateMode { kNever, kIfMissing, kTruncate };

// Whether an open for writing may go through a symbolic link in the last
// component. Where others can write the directory, a planted link would send
// the door's output to a file of their choosing: such opens fail on a link
// instead (path not found, the door's 76).
enum class Links { kFollow, kRefuse };

class Dos {
 public:
  explicit Dos(DriveTable drives);
  // The resolver refers to this object's own drive table and cache.
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  const PathResolver& paths() const { return resolver_; }
  // The drive table, for another Dos of the same machine on another thread.
  const DriveTable& drives() const { return drives_; }
  // The host path a DOS path names (for command lines and list files);
  // throws DosFailure when a directory of it does not exist.
  std::filesystem::path host_path(std::string_view dos_path) const;

  // As paths().lookup, relative to a directory held open: a name that
  // exists as spelled costs one lookup of that name alone.
  DirectoryEntry lookup_in(const OpenDirectory& directory, std::string_view name) const;

  // Keeps directory listings until the returned hold goes (see above).
  ListingHold keep_listings() const { return ListingHold(listings_); }

  // Throws DosFailure 53 (missing file), 76 (missing directory), 75 (a
  // directory), 70 (access) ...
  TextReader open_text_read(std::string_view path) const;
  TextWriter open_text_write(std::string_view path,
                             Links links = Links::kFollow) const;  // created or emptied
  TextWriter open_text_append(std::string_view path) const;  // created if missing
  // kNever: nullopt when the file does not exist (a missing directory still throws).
  std::optional<BinaryFile> open_binary(std::string_view path, CreateMode mode,
                                        Links links = Links::kFollow) const;
  // For reading only, which a read-only medium or share grants at the first
  // try; nullopt when the file does not exist (a missing directory throws).
  std::optional<BinaryFile> open_binary_read(std::string_view path) const;

  // Deletes a file; returns the DOS error (kNone on success): kFileNotFound
  // for a missing file (or a name with wildcards), kPathNotFound, kAccessDenied
  // for a directory ...
  DosErrorCode delete_file(std::string_view path) const;

  // Find-first: the first entry that matches the last component (DOS
  // wildcards allowed) and the attribute mask, filled into `block`.
  // Returns kNone when found, else kFileNotFound / kPathNotFound / kAccessDenied ...
  // Normal files always match, hidden and system files when their bits are in
  // the mask. Directories, devices, sockets and FIFOs never match.
  DosErrorCode find_first(std::string_view pattern, std::uint8_t attribute_mask,
                          FindData& block) const;

  // Makes a directory that only this user may enter. kAccessDenied when
  // anything of that name exists already (DOS's answer), so a caller that
  // wants a fresh directory of its own tries another name.
  DosErrorCode make_private_directory(std::string_view path) const;
  // The same, held by this process while `hold` lives (directory_hold.h).
  // The parent is held meanwhile, so that remove_unheld_directories never
  // sees the new directory before it is held.
  DosErrorCode make_held_directory(std::string_view path, DirectoryHold& hold) const;
  // Removes every directory in `parent` whose name matches `pattern` (DOS
  // wildcards) and that no living process holds: what processes that died
  // left behind. Under the parent's hold; every error is ignored.
  void remove_unheld_directories(std::string_view parent, std::string_view pattern) const;
  // Removes a directory and everything in it. Symbolic links inside are
  // removed, never followed. Returns the first error; what could be
  // removed is gone.
  DosErrorCode remove_tree(std::string_view path) const;
  // Renames a file, replacing a file of the new name (in one step, so no
  // reader ever finds neither).
  DosErrorCode rename_file(std::string_view from, std::string_view to) const;

 private:
  Resolution resolve_for_open(std::string_view path) const;
  // A regular file that exists as spelled opens without a lookup first (the
  // lookup would name the same file); -1 sends every other case, and every
  // failure, the long way, which gives the same result or error.
  int open_as_spelled(std::string_view path, int flags, FilePaths& name,
                      std::optional<std::uint64_t>& length) const;
  // `length` receives the opened file's length when the host tells it.
  int open_resolved(std::string_view path, const Resolution& resolution, int flags,
                    std::optional<std::uint64_t>* length = nullptr) const;
  bool fill_if_matching(const std::filesystem::path& directory, const DirectoryEntry& entry,
                        std::uint8_t attribute_mask, FindData& block) const;

  DriveTable drives_;
  mutable ListingCache listings_;
  mutable HostAttributes attributes_;
  PathResolver resolver_;
};

}  // namespace machine
