#pragma once
// DOS file services: text files, record/byte files, delete and find-first,
// all addressed by DOS paths through the drive table.
//
// Every failure of a host call throws DosFailure with the door's error number,
// except where a result says otherwise (delete_file, find_first).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "machine/dos_error.h"
#include "machine/dos_path.h"
#include "machine/drives.h"
#include "machine/find_data.h"

namespace machine {

// A text file opened for reading. Lines end in CR LF or a bare LF; the
// end-of-line characters are never part of a line.
class TextReader {
 public:
  explicit TextReader(int fd);
  ~TextReader();
  TextReader(TextReader&&) noexcept;
  TextReader& operator=(TextReader&&) noexcept;

  // The next line, or nullopt at the end of the file.
  std::optional<std::string> read_line();
  // As read_line, but reading past the end throws DosFailure 62.
  std::string read_line_or_fail();
  bool at_end();

 private:
  bool fill();
  int fd_ = -1;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

// A text file opened for writing or appending; lines end in CR LF.
// Each write_line is one write to the host file (appends of several
// processes never interleave within a line).
class TextWriter {
 public:
  explicit TextWriter(int fd);
  ~TextWriter();
  TextWriter(TextWriter&&) noexcept;
  TextWriter& operator=(TextWriter&&) noexcept;

  void write_line(std::string_view text);  // adds CR LF
  void close();

 private:
  int fd_ = -1;
};

// A file opened for fixed records or raw bytes, read and write.
class BinaryFile {
 public:
  explicit BinaryFile(int fd);
  ~BinaryFile();
  BinaryFile(BinaryFile&&) noexcept;
  BinaryFile& operator=(BinaryFile&&) noexcept;

  std::uint64_t length() const;
  // Reads up to out.size() bytes at offset; returns how many were read
  // (fewer at the end of the file; 0 past it).
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
  void write_at(std::uint64_t offset, std::span<const std::uint8_t> data);
  // Exclusive advisory lock on the whole file (fcntl), waiting for it.
  void lock_exclusive();
  void unlock();
  void close();

 private:
  int fd_ = -1;
};

enum class CreateMode { kNever, kIfMissing, kTruncate };

class Dos {
 public:
  explicit Dos(DriveTable drives);

  const PathResolver& paths() const { return resolver_; }
  // The host path a DOS path names (for command lines and list files).
  std::filesystem::path host_path(std::string_view dos_path) const;

  // Throws DosFailure 53 (missing file), 76 (missing directory), 75 (a
  // directory), 70 (access) ...
  TextReader open_text_read(std::string_view path) const;
  TextWriter open_text_write(std::string_view path) const;   // created or emptied
  TextWriter open_text_append(std::string_view path) const;  // created if missing
  // kNever: nullopt when the file does not exist (a missing directory still throws).
  std::optional<BinaryFile> open_binary(std::string_view path, CreateMode mode) const;

  // Deletes a file; returns the DOS error (kNone on success).
  DosErrorCode delete_file(std::string_view path) const;

  // Find-first: the first entry that matches the last component (DOS
  // wildcards allowed) and the attribute mask, filled into `block`.
  // Returns kNone when found, else kFileNotFound / kPathNotFound / kNoMoreFiles ...
  // Directories, devices, sockets and FIFOs never match.
  DosErrorCode find_first(std::string_view pattern, std::uint8_t attribute_mask,
                          FindData& block) const;

 private:
  DriveTable drives_;
  PathResolver resolver_;
};

}  // namespace machine
