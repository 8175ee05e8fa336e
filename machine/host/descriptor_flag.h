#pragma once
// A flag set on a descriptor for a scope, put back afterwards when it was
// not set before: for descriptors shared with the BBS (standard output) or
// kept from commands only for a while.

#include <fcntl.h>

namespace machine {

class ScopedDescriptorFlag {
 public:
  // O_NONBLOCK: the status flags (F_GETFL/F_SETFL); FD_CLOEXEC: the
  // descriptor flags (F_GETFD/F_SETFD). A negative fd does nothing.
  static ScopedDescriptorFlag non_blocking(int fd) { return {fd, F_GETFL, F_SETFL, O_NONBLOCK}; }
  static ScopedDescriptorFlag close_on_exec(int fd) { return {fd, F_GETFD, F_SETFD, FD_CLOEXEC}; }

  ~ScopedDescriptorFlag() {
    if (added_) fcntl(fd_, set_, before_);
  }
  ScopedDescriptorFlag(const ScopedDescriptorFlag&) = delete;
  ScopedDescriptorFlag& operator=(const ScopedDescriptorFlag&) = delete;

 private:
  ScopedDescriptorFlag(int fd, int get, int set, int flag) : fd_(fd), set_(set) {
    before_ = fd >= 0 ? fcntl(fd, get) : -1;
    added_ = before_ >= 0 && !(before_ & flag) && fcntl(fd, set, before_ | flag) == 0;
  }

  int fd_;
  int set_;
  int before_ = -1;
  bool added_ = false;
};

}  // namespace machine
