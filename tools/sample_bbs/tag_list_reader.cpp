/*
 * Decodes the two binary tag list formats and works out which files they stand for. ReadOffers
 * picks the format by bbs.config.method, loads the list whole and hands the bytes to ParseBbstagfl
 * or ParseTaglistRa, which work on memory alone; FormatOffers turns the result into text. Area
 * numbers are positions counted from 1 in visible_areas(), not FILES.RA record numbers.
 */
#include "tools/sample_bbs/tag_list_reader.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "tools/sample_bbs/records.h"

namespace sample_bbs {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty, so a missing TAGLIST.RA ends up as no offers.
std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name is appended to an area path, so drive and path separators, wildcards, control
// characters and names made of dots alone are refused: "A.ZIP" passes, ".." and "..\A.ZIP" do not.
bool leaves_the_area(std::string_view name) {
  if (name.empty() || name.find_first_not_of('.') == std::string_view::npos) return true;
  for (const char c : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20 ||
        std::string_view(":\\/*?").find(c) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// Without EXITINFO.BBS the highest 16-bit level applies, so no area's download level holds a file
// back.
std::uint32_t caller_level(const SampleBbs& bbs) {
  return bbs.options.write_exitinfo ? bbs.options.security_level : 65535u;
}

std::string dir_with_backslash(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  return path;
}

}  // namespace

std::vector<TaglistEntry> ParseTaglistRa(std::string_view bytes) {
  std::vector<TaglistEntry> entries;
  // 120 bytes give the records at 0 and 50; the last 20 bytes are left.
  for (std::size_t at = 0; at + taglist_ra::kRecordSize <= bytes.size();
       at += taglist_ra::kRecordSize) {
    const std::string_view record = bytes.substr(at, taglist_ra::kRecordSize);
    TaglistEntry entry;
    // The cut to 13 bytes keeps a too large length byte from reaching the fields behind the name.
    entry.name = GetText(record.substr(0, 13), taglist_ra::kName);
    entry.area = GetU16(record, taglist_ra::kArea);
    entry.attribute = static_cast<std::uint8_t>(record[taglist_ra::kAttribute]);
    entry.size = GetU32(record, taglist_ra::kSize);
    entry.time = GetU16(record, taglist_ra::kTime);
    entry.date = GetU16(record, taglist_ra::kDate);
    entries.push_back(entry);
  }
  return entries;
}

BbstagflList ParseBbstagfl(std::string_view bytes) {
  // The size test comes first, so an empty or short file is refused before its signature is looked
  // at.
  if (bytes.size() < bbstagfl::kRecordSize || GetText(bytes, 0) != bbstagfl::kSignature) {
    throw std::runtime_error("not a BBSTAGFL list: no FDTAG201 header");
  }
  BbstagflList list;
  list.caller_name = GetText(bytes.substr(0, 51), bbstagfl::kCallerName);
  // Starts behind the header: 303 bytes hold names at 101 and 202.
  for (std::size_t at = bbstagfl::kRecordSize; at + bbstagfl::kRecordSize <= bytes.size();
       at += bbstagfl::kRecordSize) {
    list.names.push_back(GetText(bytes.substr(at, bbstagfl::kRecordSize), bbstagfl::kName));
  }
  return list;
}

std::vector<Offer> ReadOffers(const SampleBbs& bbs) {
  const auto areas = bbs.visible_areas();
  std::vector<Offer> offers;
  if (bbs.config.method == "FBBS") {
    const fs::path list_file =
        bbs.host(dir_with_backslash(bbs.config.tag_dir) + "BBSTAGFL." + bbs.options.node);
    // No list means nothing was tagged; parsing the empty text instead would throw.
    if (!fs::exists(list_file)) return offers;
    for (const auto& name : ParseBbstagfl(read_all(list_file)).names) {
      if (leaves_the_area(name)) continue;
      for (std::size_t k = 0; k < areas.size(); ++k) {
        if (areas[k]->download_level > caller_level(bbs)) continue;
        const fs::path file = bbs.host(dir_with_backslash(areas[k]->dos_path) + name);
        // The error code form does not throw when the path cannot be examined, so the search goes
        // on to the next area.
        std::error_code error;
        if (!fs::is_regular_file(file, error)) continue;
        offers.push_back({static_cast<int>(k + 1), areas[k]->name, name,
                          static_cast<std::uint32_t>(fs::file_size(file))});
        // Without this a name present in two areas would be offered twice.
        break;
      }
    }
    return offers;
  }
  const fs::path list_file = bbs.host(dir_with_backslash(bbs.node_dir_dos) + "TAGLIST.RA");
  for (const auto& entry : ParseTaglistRa(read_all(list_file))) {
    // Position 0 or one past the table must not index it; such an entry is still offered, with an
    // empty area name.
    const bool known = entry.area >= 1 && static_cast<std::size_t>(entry.area) <= areas.size();
    offers.push_back(
        {entry.area, known ? areas[entry.area - 1]->name : std::string(), entry.name, entry.size});
  }
  return offers;
}

std::string FormatOffers(const std::vector<Offer>& offers) {
  std::ostringstream out;
  for (const auto& offer : offers) {
    out << offer.area << '\t' << offer.area_name << '\t' << offer.file_name << '\t' << offer.size
        << '\n';
  }
  return out.str();
}

}  // namespace sample_bbs
