#pragma once
// The caller's telnet client, libtelnet's client side: it agrees to the
// door's echo, go-ahead suppression and binary both ways, and turns the
// wire into the bytes a terminal (or the caller's rz) gets, and back.
// Refusing binary, it keeps NVT's rules as such clients do: a CR goes out as
// CR NUL, and CR NUL comes in as CR.

#include <memory>
#include <string>
#include <string_view>

namespace quiv_test {

class TelnetPeer {
 public:
  explicit TelnetPeer(bool binary = true);
  ~TelnetPeer();
  TelnetPeer(const TelnetPeer&) = delete;
  TelnetPeer& operator=(const TelnetPeer&) = delete;

  // Wire bytes in, data out; answers to the door's negotiation wait in
  // take_outgoing().
  std::string decode(std::string_view wire);
  // Data out: the wire bytes to send (answers first).
  std::string encode(std::string_view data);
  std::string take_outgoing();
  // The door asked for binary both ways and the client agreed.
  bool binary_both_ways() const { return door_will_binary_ && door_do_binary_; }

  struct Events;

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::string data_;
  std::string outgoing_;
  bool binary_;
  bool after_cr_ = false;
  bool door_will_binary_ = false;
  bool door_do_binary_ = false;
};

}  // namespace quiv_test
