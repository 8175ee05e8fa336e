#pragma once
// The caller's tag file: 15-byte records, each a length byte, 12 name bytes
// and the area position (u16). It comes from the caller, so every record is
// judged before any of it reaches a path or a tag list.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_state.h"

namespace transfer {

inline constexpr int kTagRecordSize = 15;
inline constexpr int kTagNameOffset = 1;
inline constexpr int kTagAreaOffset = 13;
inline constexpr int kTagMaxNameBytes = 14;  // all that follows the length byte
inline constexpr int kDosNameMaxLength = 12;

using TagRecord = std::array<std::uint8_t, kTagRecordSize>;

std::uint16_t TagAreaPosition(const TagRecord& record);
// The k bytes after the length byte (k from byte 0, at most the 14 there are).
std::string TagName(const TagRecord& record);

// False for a name holding ":", "\", "/", "*" or "?": as a path it could
// leave its area's directory or name several files. Both tag lists skip such
// names; the BBS looks up what BBSTAGFL lists.
bool TagNameMakesNoPath(std::string_view name);

// Stricter, for a name the door itself looks up: no control character either
// (a NUL would cut the path short), and not only dots ("." and ".."). The
// empty name is no path: it names nothing.
bool TagNameIsSafe(std::string_view name);

// The caller's security level text as a number (leading decimal digits).
std::uint32_t SecurityLevelValue(std::string_view text);

enum class TagVerdict {
  kLookUp,      // the file at `path` is listed if it exists
  kNoSuchArea,  // area position 0 or above the area count
  kNoAccess,    // the area's download level is above the caller's level
  kBadName,     // unsafe, empty or longer than a DOS name
};

struct TagDecision {
  TagVerdict verdict;
  std::string path;  // with kLookUp: the area path, trimmed, "\"-ended, + the name
};

// What the TAGLIST.RA list does with one tag record.
TagDecision ClassifyTagRecord(const TagRecord& record, const std::vector<door::Area>& areas,
                              std::uint32_t security_level);

}  // namespace transfer
