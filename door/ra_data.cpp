/*
 * Turns the raw bytes of CONFIG.RA and FILES.RA into state.log_file_name and state.areas. The two
 * loaders read into fixed-size buffers and hand the decoders only the bytes really read, so a
 * short file is dealt with while decoding and not while reading. The log name depends on the
 * caller's node number and the area table on the caller's security level, so both must be in the
 * state before the loaders run. Decoding a record and deciding whether the caller may list it are
 * separate steps.
 */
#include "door/ra_data.h"

#include <array>
#include <vector>

#include "door/diagnosis.h"
#include "door/dos_helpers.h"
#include "door/exits.h"
#include "door/text.h"
#include "machine/dos/error.h"
#include "machine/host/le_bytes.h"

namespace door {
namespace {

// Area numbers are 16-bit signed: a record beyond this one has none.
constexpr std::uint64_t kHighestAreaNumber = 32767;

// The two text offsets point at a length byte; the characters start one byte later.
constexpr std::size_t kAreaNameLengthOffset = records::files_ra::kName;
constexpr std::size_t kAreaPathLengthOffset = records::files_ra::kPath;
constexpr std::size_t kDownloadLevelOffset = records::files_ra::kDownloadLevel;
constexpr std::size_t kListLevelOffset = records::files_ra::kListLevel;

// The characters of a length-prefixed field, never beyond the record.
std::string RecordText(std::span<const std::uint8_t> record, std::size_t length_offset) {
  if (length_offset >= record.size()) return {};
  const std::size_t length = record[length_offset];
  // The + 1 leaves out the length byte. Two limits apply: the full record size here, and in
  // BytesAsText the bytes present, which may be fewer in the last record.
  const std::size_t room = kFilesRaRecordSize - (length_offset + 1);
  return BytesAsText(record, length_offset + 1, std::min(length, room));
}

// A byte past the end reads as 0, which for a length byte means an empty field, so callers need no
// size check of their own.
std::uint8_t ByteAt(std::span<const std::uint8_t> data, std::size_t offset) {
  return offset < data.size() ? data[offset] : 0;
}

// Leading digits are enough: "50 x" gives 50. Text without a number, or one too large for a long,
// makes stol throw and counts as level 0, which leaves out the areas with a list level above 0.
long NumericLevel(const std::string& text) {
  try {
    return std::stol(text);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

std::string LogFileNameFromField(std::span<const std::uint8_t> field, std::string_view node_number) {
  std::string name = TrimTrailingBlanks(
      BytesAsText(field, 1, std::min<std::size_t>(ByteAt(field, 0), kLogNameFieldSize - 1)));
  // A DOS path is upper-cased as DOS would; a host path (no drive letter)
  // names a file on a case-sensitive disk and keeps its spelling.
  const bool dos_path = name.size() >= 2 && name[1] == ':' &&
                        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (dos_path) name = UpperCaseAscii(name);
  // The search runs on an upper-cased copy, whose positions match those in name because the length
  // is unchanged. With node 3, "c:\ra\log*n.txt" becomes "C:\RA\LOG3.TXT", while "/ra/log*n.txt"
  // becomes "/ra/log3.txt".
  if (const std::size_t at = UpperCaseAscii(name).find("*N"); at != std::string::npos) {
    name.replace(at, 2, node_number);
  }
  if (node_number == "0") name.clear();
  return name;
}

std::optional<Area> AreaFromRecord(std::span<const std::uint8_t> record, int record_number) {
  // Only the length bytes are tested, so a name of blanks with a length above 0 still makes an
  // area.
  if (ByteAt(record, kAreaNameLengthOffset) == 0 || ByteAt(record, kAreaPathLengthOffset) == 0) {
    return std::nullopt;
  }
  Area area;
  // The narrowing keeps the value because LoadAreaTable refuses more than 32767 records.
  area.number = static_cast<std::int16_t>(record_number);
  std::string path = FitColumn(TrimTrailingBlanks(RecordText(record, kAreaPathLengthOffset)),
                               kAreaColumnWidth);
  // The padding is trimmed first so that the backslash follows the last character: "C:\FILES"
  // becomes "C:\FILES\" and 31 blanks.
  if (const std::string trimmed = TrimTrailingBlanks(path); !trimmed.ends_with('\\')) {
    path = FitColumn(trimmed + "\\", kAreaColumnWidth);
  }
  area.path = path;
  area.name = FitColumn(TrimTrailingBlanks(RecordText(record, kAreaNameLengthOffset)),
                        kAreaColumnWidth);
  area.list_level = machine::get_u16_zero_filled(record, kListLevelOffset);
  area.download_level = machine::get_u16_zero_filled(record, kDownloadLevelOffset);
  return area;
}

std::uint64_t FilesRaRecordCount(std::uint64_t length) {
  // Adding half a record before the division counts a tail of half a record or more as one and
  // drops a shorter tail.
  return (length + kFilesRaRecordSize / 2) / kFilesRaRecordSize;
}

void AddArea(std::vector<Area>& areas, const Area& area, long security_level) {
  if (areas.size() >= static_cast<std::size_t>(kMaxAreas)) {
    machine::throw_door_error(machine::DoorErrorNumber::kSubscriptOutOfRange,
                              "more file areas than the area table holds");
  }
  // An area left out here takes no place, so the table fills with listed areas only.
  if (area.list_level > security_level) return;
  areas.push_back(area);
}

void ReadLogFileName(DoorState& state) {
  const std::string path = state.config.ra_dir + std::string(kConfigRaFileName);
  std::optional<machine::BinaryFile> file =
      state.machine.dos().open_binary_read(path);
  // Cleared before the file is tested, so that a missing CONFIG.RA leaves no earlier name behind.
  state.log_file_name.clear();
  if (!file) return;
  // An empty file reads as a missing one; it is the BBS's to keep.
  if (file->length() == 0) {
    file->close();
    return;
  }
  std::array<std::uint8_t, kLogNameFieldSize> field{};
  const std::size_t got = file->read_at(kLogNameOffset, field);
  file->close();
  state.log_file_name =
      LogFileNameFromField(std::span(field).first(got), state.caller.node_number);
}

void LoadAreaTable(DoorState& state) {
  const std::string path = state.config.ra_dir + std::string(kFilesRaFileName);
  std::optional<machine::BinaryFile> file =
      state.machine.dos().open_binary_read(path);
  // An empty file reads as a missing one; it is the BBS's to keep.
  if (!file || file->length() == 0) {
    const bool empty = file.has_value();
    if (file) file->close();
    throw StartupStop{std::string(kFilesRaMissingMessage), /*beep=*/false, /*pause=*/false,
                      FileProblem(state.machine.dos(), path, empty ? "empty" : "no such file")};
  }
  const long security_level = NumericLevel(state.caller.security_level);
  const std::uint64_t records = FilesRaRecordCount(file->length());
  if (records > kHighestAreaNumber) {
    machine::throw_door_error(machine::DoorErrorNumber::kOverflow,
                              "more FILES.RA records than an area number counts");
  }
  state.areas.clear();
  std::array<std::uint8_t, kFilesRaRecordSize> record{};
  // Skipped records still use up their number, so an area's number follows its position in the
  // file and not its place in state.areas: with record 2 blank, record 3 is still area 3.
  for (std::uint64_t j = 1; j <= records; ++j) {
    const std::size_t got = file->read_at((j - 1) * kFilesRaRecordSize, record);
    const std::optional<Area> area =
        AreaFromRecord(std::span(record).first(got), static_cast<int>(j));
    if (area) AddArea(state.areas, *area, security_level);
  }
  file->close();
}

}  // namespace door
