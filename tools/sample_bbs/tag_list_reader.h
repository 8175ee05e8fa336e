#pragma once
// Reads a node's tag list back as the BBS would after the door: TAGLIST.RA
// in the node directory (METHOD FDB) or BBSTAGFL.<node> in TAG_DIR (METHOD
// FBBS), and lists the files it would then offer the caller for download.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample_bbs/sample_bbs.h"

namespace sample_bbs {

// TAGLIST.RA: 50-byte records.
namespace taglist_ra {
inline constexpr std::size_t kRecordSize = 50;
inline constexpr std::size_t kName = 0;  // length byte, then 12 name bytes
inline constexpr std::size_t kAttribute = 29;
inline constexpr std::size_t kArea = 30;  // 16-bit area position
inline constexpr std::size_t kSize = 34;  // 32-bit
inline constexpr std::size_t kTime = 38;  // DOS packed time
inline constexpr std::size_t kDate = 40;  // DOS packed date
}  // namespace taglist_ra

// BBSTAGFL.<node>: 101-byte records, a header and one name per record.
namespace bbstagfl {
inline constexpr std::size_t kRecordSize = 101;
inline constexpr std::string_view kSignature = "FDTAG201";  // at 0, length byte first
inline constexpr std::size_t kCallerName = 10;              // length byte, then the name
inline constexpr std::size_t kName = 0;                     // in a name record
}  // namespace bbstagfl

struct TaglistEntry {
  std::string name;
  int area = 0;  // area position
  std::uint8_t attribute = 0;
  std::uint32_t size = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};
// Whole records only; a torn tail is not read.
std::vector<TaglistEntry> ParseTaglistRa(std::string_view bytes);

struct BbstagflList {
  std::string caller_name;  // as far as the header holds it
  std::vector<std::string> names;
};
// Throws std::runtime_error when the header is not there.
BbstagflList ParseBbstagfl(std::string_view bytes);

struct Offer {
  int area = 0;  // area position
  std::string area_name;
  std::string file_name;
  std::uint32_t size = 0;
  bool operator==(const Offer&) const = default;
};

// The files the BBS offers from the node's tag list for the sample's method.
// TAGLIST.RA entries are taken as listed (their area and size); a BBSTAGFL
// name is looked for in the caller's areas, in order, where the caller's
// level reaches the download level: the first that holds it is offered,
// with its size on disk. A name that could leave the area is not looked for.
std::vector<Offer> ReadOffers(const SampleBbs& bbs);
// One line per offer: area position, area name, file name, size, TAB-separated.
std::string FormatOffers(const std::vector<Offer>& offers);

}  // namespace sample_bbs
