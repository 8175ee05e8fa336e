#pragma once
// The caller's tags and the tag file the door asks for: "QUIV" + the BBS
// name's prefix + ".NEW", next to the packet, one 15-byte record per tag in
// the order the caller tagged.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace reader {

struct Tag {
  std::uint16_t area = 0;  // area position
  std::string name;        // CP437, as the packet spells it (1..12 bytes)
  bool operator==(const Tag&) const = default;
};

// In the order tagged, with a hashed index: reading a tag file of tens of
// thousands of records takes linear time.
class TagSet {
 public:
  TagSet() = default;
  explicit TagSet(std::vector<Tag> tags);

  bool contains(const Tag& tag) const;
  // False when the tag was there already.
  bool add(const Tag& tag);
  bool remove(const Tag& tag);
  void toggle(const Tag& tag);

  const std::vector<Tag>& tags() const { return tags_; }
  std::size_t size() const { return tags_.size(); }
  bool empty() const { return tags_.empty(); }
  bool operator==(const TagSet& other) const { return tags_ == other.tags_; }

 private:
  struct TagHash {
    std::size_t operator()(const Tag& tag) const;
  };
  std::vector<Tag> tags_;
  std::unordered_set<Tag, TagHash> index_;
};

// Where a packet's tag file goes by default: a directory packet holds it,
// an archive has it beside itself.
std::filesystem::path PacketDirectory(const std::filesystem::path& packet);
// The tag file for a packet of this BBS, in `directory`.
std::filesystem::path TagFilePath(const std::filesystem::path& directory,
                                  std::string_view bbs_name);

// Throws BadPacket for a file that cannot be read, is a symbolic link or no
// regular file, or is no whole number of records (naming the cut record). A
// missing file holds no tags.
TagSet ReadTagFile(const std::filesystem::path& path);
// Replaces the file in one rename of a new file (a link in its place is
// replaced, not followed), its permissions from the umask; with no tags left
// the file is removed, since the door refuses an empty one. Throws
// std::runtime_error.
void WriteTagFile(const std::filesystem::path& path, const TagSet& tags);

}  // namespace reader
