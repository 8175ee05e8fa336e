/*
 * Reads and writes DOS text files line by line over host descriptors. TextReader keeps unread
 * bytes in a buffer from pos_ on; read_line and at_end call fill(), the one place that reads, when
 * the buffer does not suffice. TextWriter has no buffer and sends each line at once. Both own
 * their descriptor, with -1 for closed, and a move hands it over.
 */
#include <unistd.h>

#include <utility>

#include "machine/dos/files.h"
#include "machine/host/io.h"

namespace machine {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

void strip_cr(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

TextReader::TextReader(int fd, FilePaths file) : fd_(fd), name_(std::move(file)) {}

TextReader::~TextReader() { close_fd(); }

// The source is left without a descriptor and at its end, so its destructor closes nothing and
// fill() reads nothing more for it.
TextReader::TextReader(TextReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      buffer_(std::move(other.buffer_)),
      pos_(std::exchange(other.pos_, 0)),
      eof_(std::exchange(other.eof_, true)) {}

TextReader& TextReader::operator=(TextReader&& other) noexcept {
  if (this != &other) {
    close_fd();
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    buffer_ = std::move(other.buffer_);
    pos_ = std::exchange(other.pos_, 0);
    eof_ = std::exchange(other.eof_, true);
  }
  return *this;
}

void TextReader::close_fd() {
  if (fd_ >= 0) host::close_fd(std::exchange(fd_, -1));
}

bool TextReader::fill() {
  if (eof_ || fd_ < 0) return false;
  // Drops the bytes already handed out, so the buffer does not grow with the file. This moves the
  // unread bytes, which is why read_line counts `scanned` from pos_.
  if (pos_ > 0) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t old_size = buffer_.size();
  buffer_.resize(old_size + kReadChunk);
  const ssize_t got = host::read_some(fd_, buffer_.data() + old_size, kReadChunk);
  if (got < 0) {
    const int error = errno;
    // Cuts off the unused room again, so that the unread bytes stay as they were when the error is
    // thrown.
    buffer_.resize(old_size);
    throw_host_error("read", name_, error);
  }
  buffer_.resize(old_size + static_cast<std::size_t>(got));
  if (got == 0) {
    eof_ = true;
    return false;
  }
  // Only the new bytes need searching. Text before the mark is still handed out; the mark and
  // everything after it are dropped, and the file is closed early.
  if (const std::size_t end = buffer_.find(kDosEndOfFile, old_size); end != std::string::npos) {
    buffer_.resize(end);
    eof_ = true;
    close_fd();
  }
  return buffer_.size() > old_size;
}

std::optional<std::string> TextReader::read_line() {
  std::string line;
  if (!read_line(line)) return std::nullopt;
  return line;
}

bool TextReader::read_line(std::string& line) {
  std::size_t scanned = 0;  // bytes after pos_ known to hold no LF
  for (;;) {
    const std::size_t newline = buffer_.find('\n', pos_ + scanned);
    if (newline != std::string::npos) {
      line.assign(buffer_, pos_, newline - pos_);
      pos_ = newline + 1;
      strip_cr(line);
      return true;
    }
    // Bounds the memory a file without line ends can take. The rest of the line comes with the
    // next calls, and a CR is not stripped from a piece cut here.
    if (buffer_.size() - pos_ >= kMaxLineLength) {
      line.assign(buffer_, pos_, kMaxLineLength);
      pos_ += kMaxLineLength;
      return true;
    }
    scanned = buffer_.size() - pos_;
    if (!fill()) break;
  }
  // What remains is a last line without an LF. A file that ends in LF has nothing left here, so it
  // yields no extra empty line.
  if (pos_ >= buffer_.size()) return false;
  line.assign(buffer_, pos_);
  pos_ = buffer_.size();
  strip_cr(line);
  return true;
}

std::string TextReader::read_line_or_fail() {
  std::optional<std::string> line = read_line();
  if (!line) {
    throw_file_error(DoorErrorNumber::kInputPastEnd, "read", name_, "read past the end of the file");
  }
  return std::move(*line);
}

// Has to read ahead to know, so it can throw a read error; the bytes it fetches stay buffered for
// read_line.
bool TextReader::at_end() {
  while (pos_ >= buffer_.size()) {
    if (!fill()) return true;
  }
  return false;
}

TextWriter::TextWriter(int fd, FilePaths file) : fd_(fd), name_(std::move(file)) {}

TextWriter::~TextWriter() {
  if (fd_ >= 0) host::close_fd(fd_);
}

TextWriter::TextWriter(TextWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) host::close_fd(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

void TextWriter::write_line(std::string_view text) {
  if (fd_ < 0) throw_file_error(DoorErrorNumber::kBadFileNameOrNumber, "write", name_, "closed");
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  // One write, so that an appended line lands whole next to other writers'.
  if (host::write_all(fd_, line.data(), line.size()) < 0) throw_host_error("write", name_, errno);
}

void TextWriter::close() {
  if (fd_ < 0) return;
  // fd_ is cleared before the close, so a failure that throws does not make the destructor close
  // the same number again. The destructor ignores close errors; only this call reports them,
  // except EINTR.
  if (host::close_fd(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
    throw_host_error("close", name_, errno);
  }
}

}  // namespace machine
