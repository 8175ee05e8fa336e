/*
 * Plays the client end of a telnet line with libtelnet doing the protocol. Wire bytes given to
 * decode() make libtelnet call back with data and with negotiation answers, which gather in two
 * separate buffers; encode() adds its data behind the waiting answers and drains both together.
 * Without binary, the CR NUL rule is applied here, outside libtelnet.
 */
#include "tests/support/telnet_peer.h"

#include <libtelnet.h>

#include <stdexcept>

namespace quiv_test {
namespace {

// A row holds an option, whether the client performs it, and whether it lets the door perform it;
// -1 ends the table.
const telnet_telopt_t kClientOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
// With no BINARY row, libtelnet refuses binary in both directions.
const telnet_telopt_t kNvtClientOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

struct TelnetPeer::Handle {
  telnet_t* telnet = nullptr;
  ~Handle() {
    if (telnet != nullptr) telnet_free(telnet);
  }
};

struct TelnetPeer::Events {
  static void on(telnet_t*, telnet_event_t* event, void* user_data) {
    // This is the `this` given to telnet_init, so the peer has to stay at one address for its
    // whole life.
    auto& peer = *static_cast<TelnetPeer*>(user_data);
    switch (event->type) {
      case TELNET_EV_DATA:
        peer.data_.append(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_SEND:
        peer.outgoing_.append(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_WILL:
        if (event->neg.telopt == TELNET_TELOPT_BINARY) peer.door_will_binary_ = true;
        break;
      case TELNET_EV_DO:
        if (event->neg.telopt == TELNET_TELOPT_BINARY) peer.door_do_binary_ = true;
        break;
      default:
        break;
    }
  }
};

TelnetPeer::TelnetPeer(bool binary) : handle_(std::make_unique<Handle>()), binary_(binary) {
  handle_->telnet = telnet_init(binary ? kClientOptions : kNvtClientOptions, &Events::on, 0, this);
  if (handle_->telnet == nullptr) throw std::runtime_error("telnet_init");
}

TelnetPeer::~TelnetPeer() = default;

std::string TelnetPeer::decode(std::string_view wire) {
  telnet_recv(handle_->telnet, wire.data(), wire.size());
  std::string data = std::move(data_);
  data_.clear();
  if (binary_) return data;
  std::string nvt;
  for (const char c : data) {
    // The flag is a member, so a CR that ends one piece still swallows a NUL that starts the next.
    if (after_cr_ && c == '\0') {
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == '\r';
    nvt += c;
  }
  return nvt;
}

std::string TelnetPeer::encode(std::string_view data) {
  std::string nvt;
  if (!binary_) {
    for (const char c : data) {
      nvt += c;
      if (c == '\r') nvt += '\0';
    }
    // The view now points into nvt, which is declared outside the block so that it outlives the
    // telnet_send below.
    data = nvt;
  }
  telnet_send(handle_->telnet, data.data(), data.size());
  return take_outgoing();
}

std::string TelnetPeer::take_outgoing() {
  std::string out = std::move(outgoing_);
  outgoing_.clear();
  return out;
}

}  // namespace quiv_test
