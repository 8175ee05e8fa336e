#pragma once
// What the door makes of the caller's tag records. The file comes from the
// caller, so every record is judged before any of it reaches a path or a tag
// list.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_state.h"
#include "records/tag_record.h"

namespace transfer {

using records::kTagAreaOffset;
using records::kTagMaxNameBytes;
using records::kTagRecordSize;
using records::TagAreaPosition;
using records::TagName;
using records::TagRecord;

// Whether a tag record names a DOS file: its name is an 8.3 name of the
// characters DOS allows. Any other record (control bytes, forbidden bytes,
// no name, a path) names nothing the BBS could offer, and both tag lists
// drop it.
bool TagRecordNamesDosFile(const TagRecord& record);

// The caller's security level text as a number (leading decimal digits).
std::uint32_t SecurityLevelValue(std::string_view text);

enum class TagVerdict {
  kLookUp,      // the file at `path` is listed if it exists
  kNoSuchArea,  // area position 0 or above the area count
  kNoAccess,    // the area's download level is above the caller's level
  kBadName,     // no DOS file name (TagRecordNamesDosFile)
};

struct TagDecision {
  TagVerdict verdict;
  std::string path;  // with kLookUp: the area path, trimmed, "\"-ended, + the name
};

// What the TAGLIST.RA list does with one tag record.
TagDecision ClassifyTagRecord(const TagRecord& record, const std::vector<door::Area>& areas,
                              std::uint32_t security_level);

}  // namespace transfer
