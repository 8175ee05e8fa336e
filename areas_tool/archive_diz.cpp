/*
 * Looks for a FILE_ID.DIZ in an archive through libarchive, which pulls its input from
 * BoundedSource's callbacks. Before a block is read, the callback compares the unpacked bytes and
 * the clock with the limits; past one of them it stores the reason and fails, which ends the loop
 * in ReadFileIdDiz. The reason leaves in DizResult::stopped, while a file that cannot be opened
 * leaves both text and stopped empty.
 */
#include "areas_tool/archive_diz.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string_view>

namespace areas_tool {
namespace {

using Clock = std::chrono::steady_clock;

struct ArchiveCloser {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

// Leading "./" prefixes are dropped, so "./file_id.diz" matches, while "docs/FILE_ID.DIZ" already
// fails on its length. Folding by hand covers ASCII letters and does not depend on the locale.
bool IsTopLevelDiz(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  constexpr std::string_view kName = "FILE_ID.DIZ";
  if (path.size() != kName.size()) return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kName[i]) return false;
  }
  return true;
}

// The archive file read through callbacks that ask, before every block,
// whether the listing has cost too much: libarchive unpacks what it skips
// inside one call, so the check must be there.
class BoundedSource {
 public:
  BoundedSource(int fd, const ListingLimits& limits)
      : fd_(fd), limits_(limits), deadline_(Clock::now() + limits.time) {}
  // The source owns the descriptor from its construction on. Copying is deleted because a second
  // copy would close the same descriptor again.
  ~BoundedSource() { close(fd_); }
  BoundedSource(const BoundedSource&) = delete;
  BoundedSource& operator=(const BoundedSource&) = delete;

  const std::string& stopped() const { return stopped_; }

  static la_ssize_t Read(archive* reader, void* self, const void** block) {
    return static_cast<BoundedSource*>(self)->read(reader, block);
  }
  static la_int64_t Seek(archive*, void* self, la_int64_t offset, int whence) {
    const off_t at = lseek(static_cast<BoundedSource*>(self)->fd_, offset, whence);
    return at < 0 ? ARCHIVE_FATAL : at;
  }

 private:
  la_ssize_t read(archive* reader, const void** block) {
    // Unpacked bytes: what the last filter has handed on (gzip, bzip2, xz
    // ...); formats that unpack by themselves are bound by the time.
    const la_int64_t unpacked = archive_filter_bytes(reader, 0);
    // The sign is tested before the cast: a negative count would become a huge unsigned number and
    // stop the listing at once.
    if (unpacked > 0 && static_cast<std::uint64_t>(unpacked) > limits_.unpacked_bytes) {
      // Shifting by 20 turns bytes into whole MiB, so the default of 256 << 20 is reported as 256.
      return stop(reader, "its listing stopped after " +
                              std::to_string(limits_.unpacked_bytes >> 20) + " MiB unpacked");
    }
    if (Clock::now() > deadline_) {
      return stop(reader, "its listing stopped after " + std::to_string(limits_.time.count()) +
                              " ms");
    }
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0) {
      archive_set_error(reader, errno, "read failed");
      return ARCHIVE_FATAL;
    }
    *block = buffer_.data();
    // Zero at the end of the file goes back unchanged; libarchive takes it as the end of the
    // input.
    return got;
  }
  la_ssize_t stop(archive* reader, std::string why) {
    stopped_ = std::move(why);
    archive_set_error(reader, EFBIG, "%s", stopped_.c_str());
    return ARCHIVE_FATAL;
  }

  int fd_;
  ListingLimits limits_;
  Clock::time_point deadline_;
  std::string stopped_;
  // A member and not a local of read(), because libarchive goes on using the block it was handed
  // after the callback has returned.
  std::array<char, 64 * 1024> buffer_{};
};

}  // namespace

DizResult ReadFileIdDiz(const std::filesystem::path& archive_path, const ListingLimits& limits) {
  DizResult result;
  std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
  if (!reader) return result;
  // O_NONBLOCK keeps open() from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
  // terminal device from becoming the controlling terminal.
  const int fd = open(archive_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return result;
  // Declared after the reader, so it is destroyed first. That works because no close callback is
  // registered; one that used the source would find it gone.
  BoundedSource source(fd, limits);
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_all(reader.get());
  archive_read_set_read_callback(reader.get(), BoundedSource::Read);
  archive_read_set_seek_callback(reader.get(), BoundedSource::Seek);
  archive_read_set_callback_data(reader.get(), &source);
  if (archive_read_open1(reader.get()) != ARCHIVE_OK) {
    result.stopped = source.stopped();
    return result;
  }
  archive_entry* entry = nullptr;
  // Moving to the next header passes over the data of the entry before it, which is where a large
  // archive spends its limits.
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    const char* name = archive_entry_pathname(entry);
    // The null test must come first, since a string_view cannot be made from a null pointer. A
    // directory or link of the right name is passed over.
    if (name == nullptr || !IsTopLevelDiz(name) || archive_entry_filetype(entry) != AE_IFREG) {
      continue;
    }
    // One call may deliver less than was asked for, so reading repeats until 16384 bytes are there
    // or the entry ends. An error on the way drops the part already read, as text is set only
    // after the loop.
    std::string text(kDizReadLimit, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      const la_ssize_t n = archive_read_data(reader.get(), text.data() + got, text.size() - got);
      if (n < 0) {
        result.stopped = source.stopped();
        return result;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    result.text = std::move(text);
    return result;
  }
  result.stopped = source.stopped();
  return result;
}

}  // namespace areas_tool
