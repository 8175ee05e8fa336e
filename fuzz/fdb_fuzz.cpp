// The file database: an HDR file's records and the TXT file's descriptions
// they point into. The input is the HDR file's length (4 bytes, low first),
// the HDR file, then the TXT file. The scan's description reader, which keeps
// what it has searched from header to header, must give the lines the plain
// reading of each description gives.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_door.h"
#include "machine/host/le_bytes.h"
#include "packet/fbbs_list.h"
#include "packet/fdb_records.h"

namespace {

// A description read one line at a time, each cut to 80 characters and its
// trailing spaces removed.
std::vector<std::string> LineByLine(std::span<const std::uint8_t> text, std::uint32_t position) {
  std::vector<std::string> lines;
  if (position == packet::fdb_header::kNoDescription || position >= text.size()) return lines;
  std::uint64_t at = position;
  bool ended = false;
  do {
    std::string line = packet::ReadDescLine(text, at, ended).substr(0, 80);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(packet::TabsToSpaces(line));
  } while (!ended && at < text.size());
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = quiv_fuzz::Bytes(data, size);
  if (size < 4) return 0;
  const std::size_t header_length = std::min<std::size_t>(machine::get_u32(input, 0), size - 4);
  const auto headers = input.subspan(4, header_length);
  const auto text = input.subspan(4 + header_length);
  static packet::DescriptionText description;  // kept from input to input, as from area to area
  description.assign(text);
  constexpr std::size_t kRecord = packet::fdb_header::kRecordSize;
  for (std::size_t at = 0; at + kRecord <= headers.size(); at += kRecord) {
    const packet::FdbHeader header = packet::ParseFdbHeader(headers.subspan(at).first<kRecord>());
    packet::FdbHeaderTaken(header);
    std::vector<std::string> lines;
    description.for_each_line(header.desc_position, [&lines](std::string_view line) {
      lines.push_back(packet::TabsToSpaces(line));
    });
    if (lines != LineByLine(text, header.desc_position)) std::abort();
  }
  return 0;
}
