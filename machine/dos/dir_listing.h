#pragma once
// Directory listings for case-insensitive name lookups and find-first.
//
// A scan looks up thousands of names in one directory. Outside a hold, a
// lookup that needs a listing reads the directory afresh each time. While a
// hold is alive (Dos::keep_listings) each directory is read once and its
// listing reused; it is read again when the directory's time stamps change
// or when Dos creates or deletes a file in it. The cache belongs to one Dos
// and, like it, to one thread.

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace machine {

class DirectoryListing {
 public:
  explicit DirectoryListing(std::vector<std::string> names);

  // Every entry but "." and "..", in find-first order: by the upper-cased
  // name, then by the name's bytes.
  const std::vector<std::string>& names() const { return names_; }
  // The entries equal to `name` ignoring ASCII case, in byte order.
  std::span<const std::string> variants(std::string_view name) const;
  // The entry DOS knows by a mangled name (short_name.h; any case): one whose
  // name is no 8.3 name, or one of several that differ only in case which a
  // lookup of the upper-cased name does not take (DOS shows that one by its
  // own name). Of two with the same mangled name the first in byte order.
  const std::string* mangled(std::string_view dos_name) const;
  // The name DOS shows for an entry of this directory.
  std::string dos_name(std::string_view host_name) const;

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::vector<std::string>> by_folded_name_;
  std::unordered_map<std::string, std::string> by_mangled_name_;
  std::unordered_map<std::string, std::string> mangled_of_;  // host name -> its mangled name
};

struct ListingResult {
  std::shared_ptr<const DirectoryListing> listing;  // null on failure
  int host_errno = 0;
};

// Find-first order: by the upper-cased name, then by the name's bytes.
bool dos_order_less(std::string_view a, std::string_view b);

// Calls `visit` for every entry but "." and ".."; returns 0 or the errno.
// `directory` "" is the current directory. Cheaper than a listing for one
// look through a directory.
int scan_directory(const std::filesystem::path& directory,
                   const std::function<void(std::string_view)>& visit);
// Reads a directory's listing.
ListingResult read_listing(const std::filesystem::path& directory);

class ListingCache {
 public:
  ListingResult listing(const std::filesystem::path& directory);
  // Drops a directory's listing (a file in it was created or deleted).
  void forget(const std::filesystem::path& directory);

  void hold() { ++holds_; }
  void release();
  bool held() const { return holds_ > 0; }

 private:
  struct Slot {
    timespec modified{};
    timespec changed{};
    std::shared_ptr<const DirectoryListing> listing;
  };
  int holds_ = 0;
  std::map<std::pair<dev_t, ino_t>, Slot> slots_;
};

// Keeps a cache's listings for as long as it lives.
class [[nodiscard]] ListingHold {
 public:
  explicit ListingHold(ListingCache& cache) : cache_(&cache) { cache_->hold(); }
  ~ListingHold() {
    if (cache_ != nullptr) cache_->release();
  }
  ListingHold(ListingHold&& other) noexcept : cache_(std::exchange(other.cache_, nullptr)) {}
  ListingHold& operator=(ListingHold&&) = delete;
  ListingHold(const ListingHold&) = delete;
  ListingHold& operator=(const ListingHold&) = delete;

 private:
  ListingCache* cache_;
};

}  // namespace machine
