/*
 * Keeps one record per tag file, keyed by its resolved and escaped path, of the BBS name and
 * packet time it was written for. SaveOrigin and LoadOrigin build the key through the same helper,
 * so what one stores the other finds. JudgeTagFile compares such a record with the packet at hand
 * and turns to the time from FileTime when there is none.
 */
#include "reader/tag_origin.h"

#include <sys/stat.h>

#include <sstream>

#include "reader/state_file.h"

namespace reader {
namespace {

// The same file however the packet was named on the command line.
std::string path_word(const std::filesystem::path& tag_file) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(tag_file, error);
  // The weak form also resolves a path whose last parts do not exist yet, so a tag file gets its
  // key before it is first written.
  const auto canonical = std::filesystem::weakly_canonical(error ? tag_file : absolute, error);
  return EscapeWord((error ? tag_file : canonical).string());
}

}  // namespace

std::filesystem::path OriginFilePath(const std::filesystem::path& state_file) {
  return state_file.parent_path() / "written";
}

std::optional<TagOrigin> LoadOrigin(const std::filesystem::path& origin_file,
                                    const std::filesystem::path& tag_file) {
  const auto rest = FindStateLine(origin_file, path_word(tag_file));
  if (!rest) return std::nullopt;
  std::istringstream words(*rest);
  std::string bbs;
  long long written = 0;
  // A line without both words counts as no record.
  if (!(words >> bbs >> written)) return std::nullopt;
  const auto name = UnescapeWord(bbs);
  if (!name) return std::nullopt;
  return TagOrigin{*name, written};
}

void SaveOrigin(const std::filesystem::path& origin_file, const std::filesystem::path& tag_file,
                const TagOrigin& origin) {
  PutStateLine(origin_file, path_word(tag_file),
               " " + EscapeWord(origin.bbs_name) + " " + std::to_string(origin.written));
}

TagFileOwner JudgeTagFile(const std::optional<TagOrigin>& origin, const TagOrigin& packet,
                          std::optional<long long> file_time) {
  if (origin) {
    if (origin->bbs_name != packet.bbs_name) return TagFileOwner::kOtherBbs;
    return origin->written == packet.written ? TagFileOwner::kThisPacket : TagFileOwner::kOtherPacket;
  }
  // Equal times count as this packet's: only a file at least one second older is judged to be
  // another's.
  if (file_time && *file_time < packet.written) return TagFileOwner::kOtherPacket;
  return TagFileOwner::kThisPacket;
}

std::optional<long long> FileTime(const std::filesystem::path& path) {
  struct stat info {};
  // lstat gives a symbolic link's own time, not its target's.
  if (lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_mtim.tv_sec;
}

}  // namespace reader
