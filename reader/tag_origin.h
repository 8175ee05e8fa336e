#pragma once
// Which packet each tag file was written for. The door names a tag file by
// the first four letters of the BBS name only, so the file beside a packet
// may be an earlier packet's (tags of files fetched already) or another
// BBS's: the reader keeps, per tag file, the packet it wrote it for, in
// $XDG_STATE_HOME/quivread/written, one line "PATH BBS WRITTEN" per file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace reader {

struct TagOrigin {
  std::string bbs_name;  // CP437, as the packet's header holds it
  long long written = 0;
  bool operator==(const TagOrigin&) const = default;
};

// Beside the state file of the tags.
std::filesystem::path OriginFilePath(const std::filesystem::path& state_file);

std::optional<TagOrigin> LoadOrigin(const std::filesystem::path& origin_file,
                                    const std::filesystem::path& tag_file);
// Throws std::runtime_error.
void SaveOrigin(const std::filesystem::path& origin_file, const std::filesystem::path& tag_file,
                const TagOrigin& origin);

enum class TagFileOwner {
  kThisPacket,   // or no file at all
  kOtherPacket,  // of the same BBS: an earlier (or later) call's tags
  kOtherBbs,     // a BBS whose name starts alike
};

// With no record of the file, one older than the packet is an earlier
// packet's (`file_time`: its modification time, nullopt when there is none).
TagFileOwner JudgeTagFile(const std::optional<TagOrigin>& origin, const TagOrigin& packet,
                          std::optional<long long> file_time);

// The modification time of a file, nullopt when it is missing.
std::optional<long long> FileTime(const std::filesystem::path& path);

}  // namespace reader
