/*
 * Builds both file images in memory from zero-filled strings, writing each field at its offset
 * from the records layout.
 */
#include "areas_tool/ra_files.h"

#include <cstdint>
#include <span>
#include <stdexcept>

#include "machine/host/le_bytes.h"
#include "records/ra_layout.h"

namespace areas_tool {
namespace {

// Stores a length byte, then the characters: "ABC" at offset 10 puts 3 at 10 and the letters at 11
// to 13. The field must already lie within `bytes`; replacing equal lengths keeps later offsets in
// place.
void PutText(std::string& bytes, std::size_t offset, std::string_view text, std::size_t room) {
  if (text.size() > room) throw std::invalid_argument("\"" + std::string(text) + "\" is too long");
  bytes[offset] = static_cast<char>(text.size());
  bytes.replace(offset + 1, text.size(), text);
}

// The span views the string's own buffer, so it must not outlive a resize.
std::span<std::uint8_t> AsBytes(std::string& bytes) {
  return {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string FilesRaBytes(const std::vector<AreaLine>& areas) {
  namespace layout = records::files_ra;
  std::string bytes;
  for (const AreaLine& area : areas) {
    // A fresh record per area keeps unwritten bytes zero.
    std::string record(layout::kRecordSize, '\0');
    PutText(record, layout::kName, area.name, layout::kNameRoom);
    PutText(record, layout::kPath, area.path, layout::kPathRoom);
    machine::put_u16(AsBytes(record), layout::kDownloadLevel, area.download_level);
    machine::put_u16(AsBytes(record), layout::kListLevel, area.list_level);
    bytes += record;
  }
  return bytes;
}

std::string ConfigRaBytes(std::string_view log_name) {
  namespace layout = records::config_ra;
  std::string bytes(layout::kSize, '\0');
  // An empty name leaves the image all zeros.
  PutText(bytes, layout::kLogName, log_name, layout::kLogNameRoom);
  return bytes;
}

}  // namespace areas_tool
