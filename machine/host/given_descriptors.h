#pragma once
// The descriptors the process was handed when it started, noted before it
// opens any of its own: a number a drop file names is only the caller's
// line if it was one of them, and of the right kind.
//
// While a Reservation lives, every free number below the highest handed
// descriptor is held by a placeholder, so whatever the process opens then
// lands above the handles it was given.

#include <sys/types.h>

#include <map>
#include <optional>
#include <vector>

namespace machine {

class GivenDescriptors {
 public:
  // Notes the descriptors open now.
  static GivenDescriptors now();

  // The file type (S_IFMT bits) of a handed descriptor, nullopt when `fd`
  // was not open.
  std::optional<mode_t> type_of(int fd) const;
  // One above the highest handed descriptor (3 with only standard I/O).
  int floor() const;

  class Reservation {
   public:
    explicit Reservation(const GivenDescriptors& given);
    ~Reservation();
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

   private:
    std::vector<int> placeholders_;
  };

 private:
  std::map<int, mode_t> types_;
};

}  // namespace machine
