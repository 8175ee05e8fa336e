#include "packet/fdb_records.h"

#include <algorithm>

#include "packet/le_bytes.h"

namespace packet {

namespace {
constexpr std::size_t kDescWidth = 80;
}  // namespace

FdbHeader ParseFdbHeader(std::span<const std::uint8_t, fdb_header::kRecordSize> record) {
  FdbHeader header;
  const int length =
      std::min<int>(record[fdb_header::kNameLengthOffset], fdb_header::kMaxNameLength);
  header.name.assign(record.begin() + fdb_header::kNameOffset,
                     record.begin() + fdb_header::kNameOffset + length);
  header.size = get_u32(record, fdb_header::kSizeOffset);
  header.date = get_u16(record, fdb_header::kDateOffset);
  header.flags = record[fdb_header::kFlagsOffset];
  header.must_be_zero = record[fdb_header::kMustBeZeroOffset];
  header.desc_position = get_u32(record, fdb_header::kDescPositionOffset);
  return header;
}

bool FdbHeaderTaken(const FdbHeader& header) {
  return (header.flags & fdb_header::kExcludedFlags) == 0 && header.must_be_zero == 0;
}

std::string ReadDescLine(std::span<const std::uint8_t> text, std::uint64_t& position, bool& ended) {
  const std::size_t start =
      position < text.size() ? static_cast<std::size_t>(position) : text.size();
  const auto first = text.begin() + static_cast<std::ptrdiff_t>(start);
  for (auto at =
           std::find_if(first, text.end(), [](std::uint8_t c) { return c == 0 || c == '\r'; });
       at != text.end();
       at = std::find_if(at + 1, text.end(), [](std::uint8_t c) { return c == 0 || c == '\r'; })) {
    const std::size_t i = static_cast<std::size_t>(at - text.begin());
    if (*at == 0) {
      ended = true;
      position = i + 1;
      return std::string(first, at);
    }
    if (i + 1 < text.size() && text[i + 1] == '\n') {
      ended = false;
      position = i + 2;
      return std::string(first, at);
    }
  }
  ended = true;
  position = text.size();
  return std::string(first, text.end());
}

std::vector<std::string> FdbDescriptionLines(std::span<const std::uint8_t> text,
                                             std::uint32_t position) {
  std::vector<std::string> lines;
  if (position == fdb_header::kNoDescription) return lines;
  std::uint64_t at = position;
  bool ended = false;
  while (at < text.size() && !ended) {
    std::string line = ReadDescLine(text, at, ended);
    line.resize(std::min(line.size(), kDescWidth));
    const std::size_t end = line.find_last_not_of(' ');
    line.resize(end == std::string::npos ? 0 : end + 1);
    std::replace(line.begin(), line.end(), '\t', ' ');
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string FileDatabaseDirectory(std::span<const std::uint8_t> config_ra,
                                  std::string_view ra_dir) {
  std::string directory;
  if (config_ra.size() > static_cast<std::size_t>(config_ra::kFileDatabaseLengthOffset)) {
    const std::size_t length = std::min<std::size_t>(
        config_ra[config_ra::kFileDatabaseLengthOffset], config_ra::kFileDatabaseMaxLength);
    const std::size_t start = config_ra::kFileDatabaseTextOffset;
    const std::size_t end = std::min(config_ra.size(), start + length);
    if (end > start) directory.assign(config_ra.begin() + start, config_ra.begin() + end);
  }
  if (directory.empty()) directory = ra_dir;
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  return directory;
}

std::optional<int> DatabaseNumber(std::span<const std::uint8_t> files_rdx,
                                  std::uint16_t area_number) {
  for (std::size_t i = 0; i + 1 < files_rdx.size(); i += 2) {
    if (get_u16(files_rdx, i) == area_number) return static_cast<int>(i / 2 + 1);
  }
  return std::nullopt;
}

}  // namespace packet
