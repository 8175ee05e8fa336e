/*
 * Builds the fixed-size records of the two tag lists in memory and touches no file. Each builder
 * starts from an all-zero array and writes at fixed offsets, so bytes that no field covers stay
 * zero. The BBSTAGFL builders need text or a tag record alone, while the TAGLIST.RA builder joins
 * a tag record with its file's find data.
 */
#include "transfer/tag_list_records.h"

#include <algorithm>
#include <string>

namespace transfer {

namespace {

// BBSTAGFL header.
constexpr int kHeaderNameLengthOffset = 10;
constexpr int kHeaderToolOffset = 51;
constexpr int kHeaderTitleOffset = 60;
constexpr std::string_view kSignature = "FDTAG201";
constexpr std::string_view kTool = "QUIV";
constexpr std::string_view kTitle = "Tag list from QUIV-Door v2.1";

// TAGLIST.RA record.
constexpr int kTaglistNameBytes = 13;  // the length byte and all 12 name bytes
constexpr int kTaglistAttributeOffset = 29;
constexpr int kTaglistAreaOffset = 30;
constexpr int kTaglistMarkerOffset = 32;  // the bytes 00h, 20h
constexpr int kTaglistSizeOffset = 34;
constexpr int kTaglistTimeOffset = 38;
constexpr int kTaglistDateOffset = 40;

template <std::size_t N>
void PutText(std::array<std::uint8_t, N>& record, std::size_t offset, std::string_view text) {
  for (std::size_t i = 0; i < text.size() && offset + i < N; ++i) {
    record[offset + i] = static_cast<std::uint8_t>(text[i]);
  }
}

// A length byte followed by the text.
template <std::size_t N>
void PutCounted(std::array<std::uint8_t, N>& record, std::size_t offset, std::string_view text) {
  // The count is capped at what one byte holds, not at the space left: PutText drops what passes
  // the record's end, so a 120-character text at offset 10 is counted as 120 with 90 bytes stored.
  record[offset] = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 255));
  PutText(record, offset + 1, text);
}

}  // namespace

BbstagflRecord BbstagflHeader(std::string_view caller_name) {
  const auto end = caller_name.find_last_not_of(' ');
  const std::string_view name =
      end == std::string_view::npos ? std::string_view{} : caller_name.substr(0, end + 1);
  BbstagflRecord record{};
  // Two steps: the name first, then the fixed fields over whatever of it
  // runs past 40 characters.
  PutCounted(record, 0, kSignature);
  record[kSignature.size() + 1] = 1;
  PutCounted(record, kHeaderNameLengthOffset, name.substr(0, 255));
  // The name's text starts at 11, so 40 characters end at 50 and a 41st lands on this length byte.
  // Writing tool and title last keeps both whole.
  PutCounted(record, kHeaderToolOffset, kTool);
  PutCounted(record, kHeaderTitleOffset, kTitle);
  return record;
}

std::optional<BbstagflRecord> BbstagflNameRecord(const TagRecord& record) {
  if (!TagRecordNamesDosFile(record)) return std::nullopt;
  BbstagflRecord out{};
  // A 5-character name copies 6 bytes, its length byte included, and the rest of the record stays
  // zero.
  const int copied = 1 + record[0];
  std::copy_n(record.begin(), copied, out.begin());
  return out;
}

TaglistRecord TaglistRaRecord(const TagRecord& record, const machine::FindData& found) {
  TaglistRecord out{};
  // All 13 bytes go over whatever the length byte says, so bytes behind a shorter name come along.
  std::copy_n(record.begin(), kTaglistNameBytes, out.begin());
  out[kTaglistAttributeOffset] = found.bytes[machine::FindData::kAttributeOffset];
  std::copy_n(record.begin() + kTagAreaOffset, 2, out.begin() + kTaglistAreaOffset);
  out[kTaglistMarkerOffset] = 0x00;
  out[kTaglistMarkerOffset + 1] = 0x20;
  // Size, time and date as DOS reported them: the block's own little-endian bytes.
  std::copy_n(found.bytes.begin() + machine::FindData::kSizeOffset, 4,
              out.begin() + kTaglistSizeOffset);
  std::copy_n(found.bytes.begin() + machine::FindData::kTimeOffset, 2,
              out.begin() + kTaglistTimeOffset);
  std::copy_n(found.bytes.begin() + machine::FindData::kDateOffset, 2,
              out.begin() + kTaglistDateOffset);
  return out;
}

}  // namespace transfer
