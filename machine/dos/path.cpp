/*
 * Turns a DOS path into a host path. split_path cuts the text into a base, the directories to walk
 * and a last name; walk_directories then finds the directories and lookup the last name. Each
 * stage tries the given spelling with a stat first and searches directories only when that fails.
 * Errors travel as a DosErrorCode next to a best-guess host path. Name comparison folds ASCII
 * letters only, and wildcard matching works on blank-padded names of 11 characters.
 */
#include "machine/dos/path.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "machine/host/io.h"

namespace machine {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A DOS path taken apart: where it starts, the directories to walk, the last name.
struct SplitPath {
  std::filesystem::path base;  // a drive's directory, "/" or "" (the current directory)
  std::vector<std::string> directories;
  std::string last;            // "" when the path names a directory
  DosErrorCode error = DosErrorCode::kNone;
};

SplitPath split_path(const DriveTable& drives, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  SplitPath split;
  const bool on_drive = text.size() >= 2 && text[1] == ':' && is_ascii_letter(text[0]);
  if (on_drive) {
    if (const auto directory = drives.host_directory(text[0])) {
      split.base = *directory;
    } else {
      // Parsing goes on after this error, so that the best guess and the last component still hold
      // the rest of the path.
      split.error = DosErrorCode::kPathNotFound;
    }
    text.remove_prefix(2);
  } else if (text.empty()) {
    split.error = DosErrorCode::kPathNotFound;
    return split;
  } else if (is_separator(text[0])) {
    split.base = "/";
  }

  std::vector<std::string> parts;
  // True while the path so far ends in a directory. It starts true so that "C:" or "/" alone names
  // its base, and a separator sets it again, so "RA\" has no last name.
  bool names_directory = true;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_separator(text[i])) {
      names_directory = true;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !is_separator(text[end])) ++end;
    const std::string_view part = text.substr(i, end - i);
    i = end;
    names_directory = part == "." || part == "..";
    if (part == ".") continue;
    // On a drive ".." is taken out by name: "C:\RA\..\..\X" drops RA, ignores the second ".." and
    // leaves X in the root. In a host path it stays as a component, because the parent of a
    // symbolic link's target can be another directory.
    if (part == ".." && on_drive) {
      if (!parts.empty()) parts.pop_back();  // never above the drive's root
      continue;
    }
    parts.emplace_back(part);
  }
  // The flag is false only when the latest part was pushed, so parts has a last element here.
  if (!names_directory) {
    split.last = std::move(parts.back());
    parts.pop_back();
  }
  split.directories = std::move(parts);
  return split;
}

std::filesystem::path best_guess(const SplitPath& split) {
  std::filesystem::path guess = split.base;
  for (const std::string& directory : split.directories) guess /= directory;
  if (!split.last.empty()) guess /= split.last;
  return guess;
}

// Walks the directory components; `current` ends as the host directory.
DosErrorCode walk_directories(const PathResolver& resolver, const SplitPath& split,
                              std::filesystem::path& current) {
  current = split.base;
  for (const std::string& directory : split.directories) current /= directory;
  // An empty path means the current directory with nothing to walk; stat would fail on an empty
  // string, so it is skipped.
  if (!current.empty()) {
    // An exact name wins at every step, so a prefix that exists as spelled is
    // what the walk would find: one stat for all of it.
    struct stat info {};
    if (host::stat_path(current.string(), info) == 0 && S_ISDIR(info.st_mode)) {
      return DosErrorCode::kNone;
    }
    // With no directories the loop below takes no step and would report success, so a missing base
    // must fail here.
    if (split.directories.empty()) return DosErrorCode::kPathNotFound;
  }
  current = split.base;
  for (const std::string& directory : split.directories) {
    const DirectoryEntry entry = resolver.lookup(current, directory);
    if (entry.error != DosErrorCode::kNone) return entry.error;
    if (!entry.found || !S_ISDIR(entry.info.st_mode)) return DosErrorCode::kPathNotFound;
    // The spelling found on the host replaces the one asked for, and the next lookup searches in
    // that directory.
    current /= entry.name;
  }
  return DosErrorCode::kNone;
}

DosErrorCode lookup_error(int host_errno) {
  if (host_errno == ENOENT || host_errno == ENOTDIR) return DosErrorCode::kPathNotFound;
  return dos_error_from_errno(host_errno);
}

// The 11 characters of a name or pattern as DOS compares them.
using FcbName = std::array<char, 11>;

void fill_fcb_part(std::string_view part, char* out, std::size_t width, bool pattern) {
  for (std::size_t i = 0; i < width && i < part.size(); ++i) {
    if (pattern && part[i] == '*') {
      for (std::size_t j = i; j < width; ++j) out[j] = '?';
      return;
    }
    out[i] = upper(part[i]);
  }
}

FcbName fcb_name(std::string_view text, bool pattern) {
  FcbName fcb;
  fcb.fill(' ');
  // The first dot divides name and extension. Without one the extension stays blank, in a pattern
  // as well as in a name.
  const std::size_t dot = text.find('.');
  fill_fcb_part(text.substr(0, dot), fcb.data(), 8, pattern);
  if (dot != std::string_view::npos) fill_fcb_part(text.substr(dot + 1), fcb.data() + 8, 3, pattern);
  return fcb;
}

}  // namespace

Resolution PathResolver::resolve(std::string_view dos_path) const {
  const SplitPath split = split_path(drives_, dos_path);
  if (split.error != DosErrorCode::kNone) return {best_guess(split), split.error};
  // The whole path as spelled, when it exists so, is what the walk finds too.
  if (!split.last.empty()) {
    std::filesystem::path spelled = best_guess(split);
    struct stat info {};
    if (host::stat_path(spelled.string(), info) == 0) {
      return {std::move(spelled), DosErrorCode::kNone, true, S_ISDIR(info.st_mode)};
    }
  }
  std::filesystem::path current;
  if (const DosErrorCode error = walk_directories(*this, split, current);
      error != DosErrorCode::kNone) {
    return {best_guess(split), error};
  }
  if (split.last.empty()) {
    // Callers get "." rather than an empty path, which the host calls would not take as the
    // current directory.
    return {current.empty() ? std::filesystem::path(".") : current, DosErrorCode::kNone, true,
            true};
  }
  const DirectoryEntry entry = lookup(current, split.last);
  // The directories were found, so this path keeps their host spelling and only the last name is
  // as asked.
  if (entry.error != DosErrorCode::kNone) return {current / split.last, entry.error};
  return {current / entry.name, DosErrorCode::kNone, entry.found,
          entry.found && S_ISDIR(entry.info.st_mode)};
}

Resolution PathResolver::resolve_directory_of(std::string_view dos_path,
                                              std::string* last_component) const {
  SplitPath split = split_path(drives_, dos_path);
  if (last_component != nullptr) *last_component = split.last;
  if (split.error != DosErrorCode::kNone) return {best_guess(split), split.error};
  std::filesystem::path current;
  if (const DosErrorCode error = walk_directories(*this, split, current);
      error != DosErrorCode::kNone) {
    // The result stands for the directory alone, so the last name must not end up in the guess.
    // The caller's copy was taken above.
    split.last.clear();
    return {best_guess(split), error};
  }
  return {current.empty() ? std::filesystem::path(".") : current, DosErrorCode::kNone, true, true};
}

std::optional<std::filesystem::path> PathResolver::as_spelled(std::string_view dos_path) const {
  const SplitPath split = split_path(drives_, dos_path);
  if (split.error != DosErrorCode::kNone || split.last.empty()) return std::nullopt;
  return best_guess(split);
}

DirectoryEntry PathResolver::lookup(const std::filesystem::path& directory,
                                    std::string_view name) const {
  DirectoryEntry entry;
  entry.name = name;
  if (host::stat_path((directory / entry.name).string(), entry.info) == 0) {
    entry.found = true;
    return entry;
  }
  // ENOENT alone leads on to the other spellings. Any other failure, such as a refused permission,
  // ends the lookup as an error and is not passed off as a missing file.
  if (const int error = errno; error != ENOENT) {
    entry.error = error == ENOTDIR ? DosErrorCode::kPathNotFound : dos_error_from_errno(error);
    return entry;
  }
  std::vector<std::string> variants;
  if (keeps_listings()) {
    const ListingResult result = listing(directory);
    if (result.listing == nullptr) {
      entry.error = lookup_error(result.host_errno);
      return entry;
    }
    const auto kept = result.listing->variants(name);
    variants.assign(kept.begin(), kept.end());
  } else {
    // One pass, keeping only the other spellings of the name.
    const int error = scan_directory(directory, [&](std::string_view candidate) {
      if (dos_names_equal(candidate, name)) variants.emplace_back(candidate);
    });
    if (error != 0) {
      entry.error = lookup_error(error);
      return entry;
    }
    // The order of a directory scan is arbitrary. Sorting makes the choice repeatable: asked for
    // "file.txt", "FILE.TXT" is tried before "File.txt", as capitals come first in byte order.
    std::sort(variants.begin(), variants.end());
  }
  for (const std::string& variant : variants) {
    if (variant == name) continue;  // a dangling link of this very name
    if (host::stat_path((directory / variant).string(), entry.info) == 0) {
      entry.name = variant;
      entry.found = true;
      return entry;
    }
  }
  // Tried last, so a file really named with a "~" wins over a long name mangled to the same text.
  // A listing that cannot be read here leaves the entry not found, without an error.
  if (looks_mangled(name)) {
    // A long name by its short one, as DOS opens it.
    const ListingResult result = listing(directory);
    const std::string* host_name = result.listing ? result.listing->mangled(name) : nullptr;
    if (host_name != nullptr &&
        host::stat_path((directory / *host_name).string(), entry.info) == 0) {
      entry.name = *host_name;
      // Keeps the short name that was asked for, since dos_short_name would refuse the long host
      // name and find-first would then skip the file.
      entry.dos_name = name;
      for (char& c : entry.dos_name) c = upper(c);
      entry.found = true;
    }
  }
  return entry;
}

ListingResult PathResolver::listing(const std::filesystem::path& directory) const {
  return listings_ != nullptr ? listings_->listing(directory) : read_listing(directory);
}

bool dos_names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

bool has_dos_wildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  const FcbName wanted = fcb_name(pattern, true);
  const FcbName have = fcb_name(name, false);
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] != '?' && wanted[i] != have[i]) return false;
  }
  return true;
}

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  quoted += "'";
  return quoted;
}

}  // namespace machine
