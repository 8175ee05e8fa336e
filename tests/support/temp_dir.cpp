/*
 * Gives tests a scratch directory and the means to check what a program did to a tree. A snapshot
 * maps relative paths to kind, size and content hash; comparing one taken before a run with one
 * taken after yields a readable list of differences. File contents are reduced to their hash, so a
 * snapshot stays small however large the files are.
 */
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace quiv_test {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix) {
  std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer; afterwards
  // pattern holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  if (std::getenv("QUIV_KEEP_TEMP") != nullptr) {
    std::cerr << "kept " << path_.string() << "\n";
    return;
  }
  // Filesystem failures go into this code rather than being thrown, since an exception leaving a
  // destructor ends the test program.
  std::error_code error;
  // Tests may leave read-only directories behind; open them up first.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // is_directory follows links, so links are excluded: changing permissions through one could
    // alter a directory outside the tree. The change comes before the iterator's next step, which
    // is what descends into this directory.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

std::string read_file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file_bytes(const fs::path& file, std::string_view bytes) {
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows in
  // the check below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

namespace {

// 64-bit FNV-1a; the multiplication is meant to wrap. The cast keeps bytes from 80h up from being
// sign-extended into the upper bits.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
  return hash;
}

std::string kind_name(EntryState::Kind kind) {
  switch (kind) {
    case EntryState::Kind::kDirectory: return "directory";
    case EntryState::Kind::kFile: return "file";
    case EntryState::Kind::kSymlink: return "symlink";
    case EntryState::Kind::kOther: return "special file";
  }
  return "?";
}

std::string describe(const EntryState& state) {
  if (state.kind != EntryState::Kind::kFile) return kind_name(state.kind);
  return "file of " + std::to_string(state.size) + " bytes";
}

}  // namespace

DirSnapshot snapshot_directory(const fs::path& root) {
  DirSnapshot snapshot;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const auto& entry = *it;
    EntryState state;
    // symlink_status does not follow the link, so a link is recorded as itself, even when its
    // target is gone.
    const auto status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      state.kind = EntryState::Kind::kSymlink;
      state.hash = fnv1a(fs::read_symlink(entry.path()).string());
    } else if (fs::is_directory(status)) {
      state.kind = EntryState::Kind::kDirectory;
    } else if (fs::is_regular_file(status)) {
      const std::string bytes = read_file_bytes(entry.path());
      state.size = bytes.size();
      state.hash = fnv1a(bytes);
    } else {
      state.kind = EntryState::Kind::kOther;
    }
    snapshot[fs::relative(entry.path(), root).generic_string()] = state;
  }
  return snapshot;
}

// Lists removals and changes in path order, then additions. Allowed paths are matched exactly:
// allowing "c/RA" does not cover "c/RA/RA1.LOG".
std::string describe_changes(const DirSnapshot& before, const DirSnapshot& after,
                             const std::set<std::string>& allowed) {
  std::string changes;
  for (const auto& [path, state] : before) {
    if (allowed.count(path) != 0) continue;
    const auto now = after.find(path);
    if (now == after.end()) {
      changes += "removed: " + path + "\n";
    } else if (!(now->second == state)) {
      // The hash takes part in the comparison but not in the text, so an edit that keeps the
      // length reads "file of 12 bytes, now file of 12 bytes".
      changes += "changed: " + path + " (" + describe(state) + ", now " + describe(now->second) + ")\n";
    }
  }
  for (const auto& [path, state] : after) {
    if (allowed.count(path) == 0 && before.count(path) == 0) {
      changes += "added: " + path + " (" + describe(state) + ")\n";
    }
  }
  return changes;
}

}  // namespace quiv_test
