#pragma once
// The records of RemoteAccess's two tag lists, byte for byte:
// BBSTAGFL.<node> (101-byte records: a header, then one name per tagged file)
// and TAGLIST.RA (50-byte records with the file's size, date and attribute).

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "machine/dos/find_data.h"
#include "transfer/tag_record.h"

namespace transfer {

inline constexpr int kBbstagflRecordSize = 101;
inline constexpr int kTaglistRecordSize = 50;

using BbstagflRecord = std::array<std::uint8_t, kBbstagflRecordSize>;
using TaglistRecord = std::array<std::uint8_t, kTaglistRecordSize>;

// Record 1: "FDTAG201", the caller name (trailing blanks removed; a name over
// 40 characters runs into the fields written over it, its length byte
// counting all of it), "QUIV" and the list's title.
BbstagflRecord BbstagflHeader(std::string_view caller_name);

// The name record of one tag record; nullopt when it names no DOS file
// (TagRecordNamesDosFile).
std::optional<BbstagflRecord> BbstagflNameRecord(const TagRecord& record);

// The TAGLIST.RA record of an accepted tag record, with the values of the
// find data block that the lookup of its file just filled.
TaglistRecord TaglistRaRecord(const TagRecord& record, const machine::FindData& found);

}  // namespace transfer
