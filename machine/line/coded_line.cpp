/*
 * Puts a codec between the door and a host line. Incoming wire bytes are read in chunks and
 * decoded into a buffer that read_byte() empties through an index; outgoing bytes are encoded
 * before the host line writes them. The terminal probe shares the codec and the buffer, so keys
 * that arrive while it waits are queued behind those already decoded.
 */
#include "machine/line/coded_line.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

#include "machine/line/terminal_probe.h"

namespace machine {
namespace {

// Keys come a few at a time; a larger read saves system calls when a caller
// pastes or floods, and lets the carrier test skip the host while keys wait.
constexpr std::size_t kReadChunk = 4096;

}  // namespace

CodedLine::CodedLine(std::unique_ptr<HostLine> host, const LineSetting& setting)
    : host_(std::move(host)),
      codec_(setting),
      options_(setting.has_options()),
      asks_terminal_(setting.asks_terminal()) {
  host_->write_all(codec_.greeting());
}

int CodedLine::read_byte() {
  // A chunk may decode to nothing, such as a lone telnet command, so reading goes on until a byte
  // comes out or none is waiting.
  while (next_ >= decoded_.size()) {
    decoded_.clear();
    next_ = 0;
    char wire[kReadChunk];
    const std::size_t n = host_->read_waiting(wire, sizeof wire);
    if (n == 0) return -1;
    take_wire({wire, n}, decoded_);
  }
  // Without the cast, byte 0xFF would come back as -1 where char is signed, and read as no input.
  return static_cast<unsigned char>(decoded_[next_++]);
}

void CodedLine::take_wire(std::string_view wire, std::string& door_bytes) {
  codec_.decode(wire, door_bytes);
  const std::string replies = codec_.take_replies();
  // Replies go out before the line is marked lost, since a lost host line drops its writes.
  if (!replies.empty()) host_->write_all(replies);
  if (codec_.failed()) host_->set_lost();
}

void CodedLine::write_all(std::string_view bytes) {
  if (bytes.empty()) return;
  host_->write_all(codec_.encode(bytes));
}

bool CodedLine::carrier() {
  if (codec_.failed()) return false;
  // Bytes the client sent before it closed are still the door's to read.
  return holds_input() || host_->carrier();
}

bool CodedLine::probe_terminal(int wait_ms, int wake_fd) {
  using Clock = std::chrono::steady_clock;
  // UTF-8 is off while asking, so the answers are not taken through a translation that has yet to
  // be decided.
  codec_.set_utf8(false);
  write_all(kProbeBytes);
  ProbeAnswers answers;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  while (!answers.complete() && carrier()) {
    char wire[512];
    if (const std::size_t n = host_->read_waiting(wire, sizeof wire); n > 0) {
      std::string bytes;
      take_wire({wire, n}, bytes);
      answers.take(bytes);
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd fds[2] = {{host_->input_fd(), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int ready = poll(fds, wake_fd >= 0 ? 2 : 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && (fds[1].revents & POLLIN)) break;
  }
  const bool utf8 = answers.utf8().value_or(false);
  write_all(kProbeEraseBytes);
  decoded_ = decoded_.substr(next_) + answers.other_bytes();
  next_ = 0;
  codec_.set_utf8(utf8);
  return utf8;
}

std::string CodedLine::take_decoded() {
  std::string rest = decoded_.substr(next_);
  decoded_.clear();
  next_ = 0;
  return rest;
}

}  // namespace machine
