#include "reader/tag_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "machine/host/replace_file.h"
#include "reader/bad_packet.h"
#include "records/packet_name.h"
#include "records/tag_record.h"

namespace reader {

TagSet::TagSet(std::vector<Tag> tags) {
  for (Tag& tag : tags) add(tag);
}

bool TagSet::contains(const Tag& tag) const {
  return std::find(tags_.begin(), tags_.end(), tag) != tags_.end();
}

bool TagSet::add(const Tag& tag) {
  if (contains(tag)) return false;
  tags_.push_back(tag);
  return true;
}

bool TagSet::remove(const Tag& tag) {
  const auto at = std::find(tags_.begin(), tags_.end(), tag);
  if (at == tags_.end()) return false;
  tags_.erase(at);
  return true;
}

void TagSet::toggle(const Tag& tag) {
  if (!remove(tag)) add(tag);
}

std::filesystem::path PacketDirectory(const std::filesystem::path& packet) {
  std::error_code error;
  if (std::filesystem::is_directory(packet, error)) return packet;
  return packet.has_parent_path() ? packet.parent_path() : std::filesystem::path(".");
}

std::filesystem::path TagFilePath(const std::filesystem::path& directory,
                                  std::string_view bbs_name) {
  return directory / records::TagFileName(bbs_name);
}

TagSet ReadTagFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BadPacket(path.string() + ": cannot read");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() % records::kTagRecordSize != 0) {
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
  return TagSet(std::move(tags));
}

void WriteTagFile(const std::filesystem::path& path, const TagSet& tags) {
  if (tags.empty()) {
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) throw std::runtime_error(path.string() + ": cannot remove: " + error.message());
    return;
  }
  std::string bytes;
  for (const Tag& tag : tags.tags()) {
    const records::TagRecord record = records::MakeTagRecord(tag.name, tag.area);
    bytes.append(record.begin(), record.end());
  }
  machine::replace_file(path, bytes);
}

}  // namespace reader
