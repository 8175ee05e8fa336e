/*
 * Holds the set of tagged files and moves it to and from the tag file, a plain run of fixed-size
 * records. TagSet keeps each tag twice: in tags_ for the order of tagging and in index_ for quick
 * lookup, and add and remove must change both together. ReadTagFile takes in the whole file and
 * checks its length before it decodes a record; WriteTagFile replaces the file as a whole, or
 * removes it when no tags are left.
 */
#include "reader/tag_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "machine/host/replace_file.h"
#include "reader/bad_packet.h"
#include "records/packet_name.h"
#include "records/tag_record.h"

namespace reader {

TagSet::TagSet(std::vector<Tag> tags) {
  for (Tag& tag : tags) add(tag);
}

std::size_t TagSet::TagHash::operator()(const Tag& tag) const {
  return std::hash<std::string>{}(tag.name) * 31 + tag.area;
}

bool TagSet::contains(const Tag& tag) const { return index_.contains(tag); }

bool TagSet::add(const Tag& tag) {
  // The index decides: a tag already there leaves tags_ untouched, so it keeps its first place.
  if (!index_.insert(tag).second) return false;
  tags_.push_back(tag);
  return true;
}

bool TagSet::remove(const Tag& tag) {
  if (index_.erase(tag) == 0) return false;
  // The search is linear, but runs only for a tag the index has just confirmed.
  tags_.erase(std::find(tags_.begin(), tags_.end(), tag));
  return true;
}

void TagSet::toggle(const Tag& tag) {
  if (!remove(tag)) add(tag);
}

std::filesystem::path PacketDirectory(const std::filesystem::path& packet) {
  std::error_code error;
  if (std::filesystem::is_directory(packet, error)) return packet;
  // A bare name such as "A.ZIP" has no parent path and stands for the current directory.
  return packet.has_parent_path() ? packet.parent_path() : std::filesystem::path(".");
}

std::filesystem::path TagFilePath(const std::filesystem::path& directory,
                                  std::string_view bbs_name) {
  return directory / records::TagFileName(bbs_name);
}

namespace {

// A link planted in the tag file's place is not followed: its target may be
// anything of the caller's.
std::optional<std::string> read_no_follow(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from hanging on a named pipe; the fstat below then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    if (errno == ELOOP) throw BadPacket(path.string() + ": a symbolic link, not read");
    throw BadPacket(path.string() + ": cannot read: " + std::strerror(errno));
  }
  std::string bytes;
  struct stat info {};
  // Asks the open descriptor, not the path, so the answer is about the very file that is read.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw BadPacket(path.string() + ": not a file");
  }
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int saved = errno;
      ::close(fd);
      throw BadPacket(path.string() + ": cannot read: " + std::strerror(saved));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

TagSet ReadTagFile(const std::filesystem::path& path) {
  const std::optional<std::string> read = read_no_follow(path);
  // A file that does not exist means no tags yet and is not an error.
  if (!read) return {};
  const std::string& bytes = *read;
  if (bytes.size() % records::kTagRecordSize != 0) {
    // Records count from 1 in the message: one whole record plus 5 bytes is reported as record 2,
    // with 5 bytes present.
    throw BadPacket(path.string() + ": record " +
                    std::to_string(bytes.size() / records::kTagRecordSize + 1) + " is cut short (" +
                    std::to_string(bytes.size() % records::kTagRecordSize) + " of " +
                    std::to_string(records::kTagRecordSize) + " bytes)");
  }
  std::vector<Tag> tags;
  for (std::size_t at = 0; at < bytes.size(); at += records::kTagRecordSize) {
    records::TagRecord record;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), record.size(), record.begin());
    tags.push_back({records::TagAreaPosition(record), records::TagName(record)});
  }
  // Repeated records collapse here, since the constructor goes through add.
  return TagSet(std::move(tags));
}

void WriteTagFile(const std::filesystem::path& path, const TagSet& tags) {
  if (tags.empty()) {
    std::error_code error;
    // Removing a file that is not there sets no error, so an empty set can be written repeatedly.
    std::filesystem::remove(path, error);
    if (error) throw std::runtime_error(path.string() + ": cannot remove: " + error.message());
    return;
  }
  std::string bytes;
  for (const Tag& tag : tags.tags()) {
    const records::TagRecord record = records::MakeTagRecord(tag.name, tag.area);
    bytes.append(record.begin(), record.end());
  }
  machine::replace_file(path, bytes, machine::ReplaceMode::kFromUmask);
}

}  // namespace reader
