#pragma once
// Temporary directories and file helpers for tests.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace quiv_test {

// A fresh directory under /tmp (mkdtemp), removed with everything in it when
// the object goes, unless QUIV_KEEP_TEMP is set in the environment (then its
// path is printed to standard error for a look after the test).
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "quiv");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
};

// Whole files as bytes. read_file_bytes throws std::runtime_error when the
// file cannot be read; write_file_bytes creates missing parent directories
// and replaces the file.
std::string read_file_bytes(const std::filesystem::path& file);
void write_file_bytes(const std::filesystem::path& file, std::string_view bytes);

// One entry of a directory tree: a directory, or a file with its size and a
// hash of its bytes (symbolic links are recorded by their target text).
struct EntryState {
  enum class Kind { kDirectory, kFile, kSymlink, kOther } kind = Kind::kFile;
  std::uintmax_t size = 0;
  std::uint64_t hash = 0;
  bool operator==(const EntryState&) const = default;
};
// Keyed by the path relative to the root, '/' separated ("c/RA/FILES.RA").
using DirSnapshot = std::map<std::string, EntryState>;

DirSnapshot snapshot_directory(const std::filesystem::path& root);

// One line per path added, removed or changed between two snapshots, except
// the `allowed` paths; "" when nothing else changed. For
//   EXPECT_EQ(describe_changes(before, snapshot_directory(root), {"c/RA/RA1.LOG"}), "");
std::string describe_changes(const DirSnapshot& before, const DirSnapshot& after,
                             const std::set<std::string>& allowed = {});

}  // namespace quiv_test
