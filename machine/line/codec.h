#pragma once
// What a line option changes between the door's bytes and the bytes on the
// wire: telnet (negotiation, IAC doubling, CR NUL and CR LF taken as CR, a
// bare CR sent as CR NUL until the client agrees to binary) and UTF-8 (the
// door's CP437 shown and typed as Unicode).
//
// In transfer mode the bytes are binary: no UTF-8 translation, only the
// telnet layer's IAC doubling and undoubling, and the CR rule in a direction
// the client has not agreed to binary in (a CR goes out as CR NUL, CR NUL
// comes in as CR), so that a client keeping NVT rules gets every byte.
//
// Options the door did not offer are refused, and compression is never
// started: a client's compressed stream would grow without bound here. What
// decode() hands on is never more than the wire bytes it was given.

#include <memory>
#include <string>
#include <string_view>

#include "machine/line/setting.h"
#include "machine/line/telnet_framing.h"

namespace machine {

class LineCodec {
 public:
  explicit LineCodec(const LineSetting& setting);
  ~LineCodec();
  LineCodec(const LineCodec&) = delete;
  LineCodec& operator=(const LineCodec&) = delete;

  // The opening negotiation to send (empty without telnet).
  std::string greeting();
  // The door's bytes as they go on the wire.
  std::string encode(std::string_view door_bytes);
  // Wire bytes in; the door's bytes are appended to `door_bytes`. An
  // unfinished telnet command or UTF-8 character stays here until the rest
  // arrives. Answers to the caller's negotiation wait in take_replies().
  void decode(std::string_view wire, std::string& door_bytes);
  std::string take_replies();
  // The caller's side broke the telnet protocol beyond repair.
  bool failed() const { return failed_; }

  void set_transfer_mode(bool on);
  // What the caller's terminal was found to be after the line opened.
  void set_utf8(bool on) { utf8_ = on; }
  bool utf8() const { return utf8_; }

  struct Telnet;

 private:
  friend struct TelnetEvents;
  void take_data(std::string_view data, std::string& door_bytes);
  void take_transfer_data(std::string_view data, std::string& door_bytes);
  void utf8_in(unsigned char byte, std::string& door_bytes);

  bool utf8_;
  bool transfer_ = false;
  bool failed_ = false;
  bool after_cr_ = false;
  bool binary_out_ = false;  // the client agreed to the door's binary: a bare CR may go as it is
  bool binary_in_ = false;   // the client agreed to send binary: CR NUL is two bytes
  char32_t partial_ = 0;     // the UTF-8 character being assembled
  int continuation_left_ = 0;
  std::string replies_;
  std::string* data_sink_ = nullptr;
  std::unique_ptr<Telnet> telnet_;
  TelnetFraming framing_;
};

}  // namespace machine
