/*
 * Turns a directory's entries into an index from DOS names to host spellings, and keeps such
 * indexes while a hold is alive. scan_directory feeds read_listing, which builds a
 * DirectoryListing that is const from then on and shared by pointer. ListingCache files it under
 * the directory's device and inode, and compares both time stamps before using it again.
 */
#include "machine/dos/dir_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "machine/dos/short_name.h"
#include "machine/host/io.h"

namespace machine {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string folded(std::string_view name) {
  std::string result(name);
  for (char& c : result) c = upper(c);
  return result;
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

DirectoryListing::DirectoryListing(std::vector<std::string> names) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  // Moving in the same call is fine: std::move only casts, and folded() has returned its own
  // string before the pair is built.
  for (std::string& name : names) keyed.emplace_back(folded(name), std::move(name));
  // Sorts by folded name, then by spelling: "b", "a", "A" become "A", "a", "b". Each list of
  // spellings below is therefore in byte order too.
  std::sort(keyed.begin(), keyed.end());
  names_.reserve(keyed.size());
  for (auto& [key, name] : keyed) {
    by_folded_name_[key].push_back(name);
    names_.push_back(std::move(name));
  }
  for (const auto& [key, spellings] : by_folded_name_) {
    // For "README" and "readme" the key README is a short name, so "README" keeps its own name and
    // "readme" gets a mangled one. When the key is no short name, both kinds of spelling need one.
    const bool short_name = dos_short_name(key).has_value();
    // A lookup of the upper-cased name takes that spelling, else the first.
    const auto taken = std::find(spellings.begin(), spellings.end(), key);
    const std::string& kept = taken != spellings.end() ? *taken : spellings.front();
    for (const std::string& spelling : spellings) {
      // Names hidden on the host get none.
      if ((short_name && spelling == kept) || spelling.starts_with('.')) continue;
      mangled_of_.emplace(spelling, dos_mangled_name(spelling));
    }
  }
  // Owners in byte order, so that a clash always goes the same way.
  for (const std::string& name : names_) {
    // Walks names_ because the unordered map has no fixed order. emplace leaves an existing entry
    // alone, so the earlier name keeps a shared mangled name.
    if (const auto at = mangled_of_.find(name); at != mangled_of_.end()) {
      by_mangled_name_.emplace(at->second, name);
    }
  }
}

const std::string* DirectoryListing::mangled(std::string_view dos_name) const {
  // The query is folded but the stored keys are not, so this relies on dos_mangled_name giving
  // upper-case names.
  const auto found = by_mangled_name_.find(folded(dos_name));
  return found == by_mangled_name_.end() ? nullptr : &found->second;
}

std::string DirectoryListing::dos_name(std::string_view host_name) const {
  if (const auto at = mangled_of_.find(std::string(host_name)); at != mangled_of_.end()) {
    return at->second;
  }
  return dos_name_of(host_name);
}

std::span<const std::string> DirectoryListing::variants(std::string_view name) const {
  const auto found = by_folded_name_.find(folded(name));
  if (found == by_folded_name_.end()) return {};
  return found->second;
}

bool dos_order_less(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (upper(a[i]) != upper(b[i])) {
      // Compares unsigned, as the string sort in DirectoryListing does; signed chars would put
      // bytes from 0x80 up before ASCII.
      return static_cast<unsigned char>(upper(a[i])) < static_cast<unsigned char>(upper(b[i]));
    }
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

int scan_directory(const std::filesystem::path& directory,
                   const std::function<void(std::string_view)>& visit) {
  const std::string path = host::os_path(directory.string());
  DIR* stream = nullptr;
  do {
    stream = ::opendir(path.c_str());
  } while (stream == nullptr && errno == EINTR);
  if (stream == nullptr) return errno;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared each round because visit may have set it.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") visit(name);
  }
  const int read_errno = errno;
  ::closedir(stream);
  return read_errno;
}

ListingResult read_listing(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  const int error = scan_directory(directory, [&](std::string_view name) { names.emplace_back(name); });
  if (error != 0) return {nullptr, error};
  return {std::make_shared<const DirectoryListing>(std::move(names)), 0};
}

ListingResult ListingCache::listing(const std::filesystem::path& directory) {
  if (!held()) return read_listing(directory);
  struct stat info {};
  // The stamps are taken before the read: a change during it leaves older stamps in the slot, so
  // the next lookup can notice and read again.
  if (host::stat_path(directory.string(), info) != 0) return {nullptr, errno};
  // Creates an empty slot for a new directory, hence the null test below and the erase when
  // reading fails.
  Slot& slot = slots_[{info.st_dev, info.st_ino}];
  if (slot.listing == nullptr || !same_time(slot.modified, info.st_mtim) ||
      !same_time(slot.changed, info.st_ctim)) {
    ListingResult fresh = read_listing(directory);
    if (fresh.listing == nullptr) {
      slots_.erase({info.st_dev, info.st_ino});
      return fresh;
    }
    slot = {info.st_mtim, info.st_ctim, fresh.listing};
  }
  return {slot.listing, 0};
}

void ListingCache::forget(const std::filesystem::path& directory) {
  if (slots_.empty()) return;
  struct stat info {};
  if (host::stat_path(directory.string(), info) == 0) slots_.erase({info.st_dev, info.st_ino});
}

void ListingCache::release() {
  // Holds nest: with two alive the first release only counts down to 1, and the second clears.
  // Listings already handed out live on through their shared pointers.
  if (holds_ > 0 && --holds_ == 0) slots_.clear();
}

}  // namespace machine
