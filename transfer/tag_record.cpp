/*
 * Judges one tag record at a time without touching the disk. ClassifyTagRecord checks the area,
 * then access, then the name, and the first test that fails decides the verdict; a path is built
 * just for a record that passes all three.
 */
#include "transfer/tag_record.h"

#include <algorithm>

#include "machine/dos/path.h"

namespace transfer {

bool TagRecordNamesDosFile(const TagRecord& record) {
  return machine::dos_short_name(TagName(record)).has_value();
}

std::uint32_t SecurityLevelValue(std::string_view text) {
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // Clamping after each digit keeps the 64-bit product from overflowing: 99999999999 ends as
    // 4294967295, and text without a leading digit gives 0.
    value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'), UINT32_MAX);
  }
  return static_cast<std::uint32_t>(value);
}

namespace {

std::string TrimTrailingBlanks(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1));
}

}  // namespace

TagDecision ClassifyTagRecord(const TagRecord& record, const std::vector<door::Area>& areas,
                              std::uint32_t security_level) {
  const std::uint16_t position = TagAreaPosition(record);
  // Positions count from 1, so 0 must be refused before the subtraction below.
  if (position == 0 || position > areas.size()) return {TagVerdict::kNoSuchArea, {}};
  const door::Area& area = areas[position - 1];
  if (std::int64_t{area.download_level} > std::int64_t{security_level}) {
    return {TagVerdict::kNoAccess, {}};
  }
  if (!TagRecordNamesDosFile(record)) return {TagVerdict::kBadName, {}};
  const std::string name = TagName(record);
  // A path that filled its 40 columns has lost its closing "\"; without it the
  // name would run into the last directory's name, outside the area.
  std::string directory = TrimTrailingBlanks(area.path);
  if (!directory.ends_with('\\')) directory += '\\';
  return {TagVerdict::kLookUp, directory + name};
}

}  // namespace transfer
