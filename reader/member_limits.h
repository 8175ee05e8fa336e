#pragma once
// How much of a packet's three files the reader keeps, so that a small
// hostile packet cannot make it take much memory:
//
// - AREAS.DAT holds at most the two header records and the 65,535 areas a
//   tag record can number (more is refused);
// - of FILES.DAT only the records the areas reach are kept, of DESC.DAT the
//   lines the file records reach, when the file they depend on came first
//   (the door's archiver stores them in that order): no record past them is
//   ever read;
// - an archive unpacks to at most a fixed floor plus a multiple of its own
//   size, more than any real packet's compression ratio, checked against
//   each member's stated size before it is unpacked.

#include <cstdint>
#include <optional>
#include <string>

namespace reader {

// Bytes of a member worth keeping. The member index: 0 AREAS.DAT, 1
// FILES.DAT, 2 DESC.DAT. Where the file it depends on has been read,
// `earlier` is its bytes.
std::uint64_t MemberLimit(std::size_t index, const std::string* earlier);

// Bytes an archive of `archive_size` bytes may unpack to, all members and
// whatever else it holds together.
std::uint64_t UnpackLimit(std::uint64_t archive_size);

// What is left of an archive's unpack limit as its members are read.
class UnpackBudget {
 public:
  explicit UnpackBudget(std::uint64_t limit) : left_(limit) {}
  // False when `bytes` would pass the limit.
  bool take(std::uint64_t bytes);
  std::uint64_t left() const { return left_; }

 private:
  std::uint64_t left_;
};

}  // namespace reader
