#pragma once
// A signal ignored for a scope, its previous action put back afterwards.

#include <signal.h>

namespace machine {

class SignalIgnored {
 public:
  explicit SignalIgnored(int signal_number) : signal_number_(signal_number) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(signal_number_, &ignore, &old_);
  }
  ~SignalIgnored() { sigaction(signal_number_, &old_, nullptr); }
  SignalIgnored(const SignalIgnored&) = delete;
  SignalIgnored& operator=(const SignalIgnored&) = delete;

 private:
  int signal_number_;
  struct sigaction old_ {};
};

}  // namespace machine
