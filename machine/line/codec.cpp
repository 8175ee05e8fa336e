#include "machine/line/codec.h"

#include <libtelnet.h>

#include <cstring>
#include <new>

#include "machine/dos/cp437.h"

namespace machine {
namespace {

// What the door agrees to: it echoes, needs no go-ahead, speaks binary both
// ways and lets a client report its window size (read and ignored). Any
// other option a client offers or asks for is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

constexpr char kCr = '\r';
constexpr int kIac = 0xFF;

}  // namespace

struct LineCodec::Telnet {
  telnet_t* handle = nullptr;
  ~Telnet() {
    if (handle != nullptr) telnet_free(handle);
  }
};

extern "C" void OnTelnetEvent(telnet_t*, telnet_event_t* event, void* user_data);

struct TelnetEvents {
  static void on(LineCodec& codec, const telnet_event_t& event) {
    switch (event.type) {
      case TELNET_EV_DATA:
        if (codec.data_sink_ != nullptr && !codec.failed_)
          codec.take_data({event.data.buffer, event.data.size}, *codec.data_sink_);
        break;
      case TELNET_EV_SEND:
        codec.replies_.append(event.data.buffer, event.data.size);
        break;
      case TELNET_EV_DO:
        if (event.neg.telopt == TELNET_TELOPT_BINARY) codec.binary_out_ = true;
        break;
      case TELNET_EV_DONT:
        if (event.neg.telopt == TELNET_TELOPT_BINARY) codec.binary_out_ = false;
        break;
      case TELNET_EV_WILL:
        if (event.neg.telopt == TELNET_TELOPT_BINARY) codec.binary_in_ = true;
        break;
      case TELNET_EV_WONT:
        if (event.neg.telopt == TELNET_TELOPT_BINARY) codec.binary_in_ = false;
        break;
      // An overlong or malformed command: the client is not speaking telnet.
      case TELNET_EV_WARNING:
      case TELNET_EV_ERROR:
        codec.failed_ = true;
        break;
      default:
        break;  // negotiation, sub-negotiation, commands: never keys
    }
  }
};

extern "C" void OnTelnetEvent(telnet_t*, telnet_event_t* event, void* user_data) {
  TelnetEvents::on(*static_cast<LineCodec*>(user_data), *event);
}

LineCodec::LineCodec(const LineSetting& setting) : utf8_(setting.utf8) {
  if (!setting.telnet) return;
  telnet_ = std::make_unique<Telnet>();
  telnet_->handle = telnet_init(kOptions, OnTelnetEvent, 0, this);
  if (telnet_->handle == nullptr) throw std::bad_alloc();
}

LineCodec::~LineCodec() = default;

std::string LineCodec::greeting() {
  if (!telnet_) return {};
  telnet_negotiate(telnet_->handle, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_->handle, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_->handle, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_->handle, TELNET_DO, TELNET_TELOPT_BINARY);
  return take_replies();
}

std::string LineCodec::encode(std::string_view door_bytes) {
  std::string text;
  if (utf8_ && !transfer_) {
    text.reserve(door_bytes.size());
    for (const char c : door_bytes) {
      const auto byte = static_cast<unsigned char>(c);
      // Control bytes and ASCII carry the cursor and colour sequences.
      if (byte < 0x80) {
        text += c;
      } else {
        text += Utf8Encode(Cp437ToUnicode(byte));
      }
    }
    door_bytes = text;
  }
  if (!telnet_) return std::string(door_bytes);
  if (!binary_out_ && door_bytes.find(kCr) != std::string_view::npos) {
    // Outside binary a CR is followed by LF or NUL; a transfer's CR LF is two
    // bytes of data, not a line end, so every CR of it gets its NUL.
    std::string padded;
    padded.reserve(door_bytes.size() + 8);
    for (std::size_t i = 0; i < door_bytes.size(); ++i) {
      padded += door_bytes[i];
      if (door_bytes[i] == kCr &&
          (transfer_ || i + 1 == door_bytes.size() || door_bytes[i + 1] != '\n'))
        padded += '\0';
    }
    text = std::move(padded);
    door_bytes = text;
  }
  // Replies already waiting go first, in order. Runs without an IAC go out
  // as they are, found with memchr: a transfer's 64 KiB pieces would
  // otherwise be scanned a byte at a time. Each IAC is libtelnet's to escape.
  std::string wire = take_replies();
  wire.reserve(wire.size() + door_bytes.size() + door_bytes.size() / 64);
  while (!door_bytes.empty()) {
    const void* found = std::memchr(door_bytes.data(), kIac, door_bytes.size());
    const std::size_t run =
        found == nullptr
            ? door_bytes.size()
            : static_cast<std::size_t>(static_cast<const char*>(found) - door_bytes.data());
    wire.append(door_bytes.data(), run);
    door_bytes.remove_prefix(run);
    if (door_bytes.empty()) break;
    telnet_send(telnet_->handle, door_bytes.data(), 1);
    wire += take_replies();
    door_bytes.remove_prefix(1);
  }
  return wire;
}

void LineCodec::decode(std::string_view wire, std::string& door_bytes) {
  if (!telnet_) {
    take_data(wire, door_bytes);
    return;
  }
  if (failed_) return;
  const std::string framed = framing_.pass(wire);
  data_sink_ = &door_bytes;
  telnet_recv(telnet_->handle, framed.data(), framed.size());
  data_sink_ = nullptr;
}

std::string LineCodec::take_replies() {
  std::string replies = std::move(replies_);
  replies_.clear();
  return replies;
}

void LineCodec::set_transfer_mode(bool on) {
  transfer_ = on;
  after_cr_ = false;
  continuation_left_ = 0;
}

void LineCodec::take_data(std::string_view data, std::string& door_bytes) {
  if (transfer_) {
    take_transfer_data(data, door_bytes);
    return;
  }
  for (const char c : data) {
    // A telnet client ends a line with CR NUL or CR LF: one CR for the door.
    if (telnet_ && after_cr_ && (c == '\0' || c == '\n')) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == kCr;
    if (utf8_) {
      utf8_in(static_cast<unsigned char>(c), door_bytes);
    } else {
      door_bytes += c;
    }
  }
}

void LineCodec::take_transfer_data(std::string_view data, std::string& door_bytes) {
  if (!telnet_ || binary_in_) {
    door_bytes.append(data);
    return;
  }
  // A client outside binary sends a CR of data as CR NUL (CR LF stays two bytes).
  for (const char c : data) {
    if (after_cr_ && c == '\0') {
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == kCr;
    door_bytes += c;
  }
}

// Characters without a CP437 form, and broken sequences, are dropped.
void LineCodec::utf8_in(unsigned char byte, std::string& door_bytes) {
  if (byte < 0x80) {
    continuation_left_ = 0;
    door_bytes += static_cast<char>(byte);
    return;
  }
  if ((byte & 0xC0) == 0x80) {
    if (continuation_left_ == 0) return;
    partial_ = (partial_ << 6) | (byte & 0x3F);
    if (--continuation_left_ == 0) {
      if (const auto cp437 = UnicodeToCp437(partial_)) door_bytes += static_cast<char>(*cp437);
    }
    return;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    partial_ = byte & 0x1F;
    continuation_left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    partial_ = byte & 0x0F;
    continuation_left_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    partial_ = byte & 0x07;
    continuation_left_ = 3;
  } else {
    continuation_left_ = 0;
  }
}

}  // namespace machine
