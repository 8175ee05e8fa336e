/*
 * Turns the drop files in the node directory into the caller record. FindDropFile picks between
 * DORINFO1.DEF and DOOR32.SYS by file time. ReadDorinfo stores the BBS name and COM port and hands
 * back the caller that the later lines describe; ReadExitInfo then fills the caller fields from
 * EXITINFO.BBS, or falls back on that result for a remote call. ReadExitInfo looks at the COM port
 * and node number already in the record, so it has to run after ReadDorinfo. Numbers are kept in
 * the record as decimal text.
 */
#include "door/drop_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/diagnosis.h"
#include "door/dos_helpers.h"
#include "door/exits.h"
#include "door/text.h"
#include "machine/host/le_bytes.h"

namespace door {
namespace {

constexpr std::string_view kBbsNameReplaced = " .,!*+?%;";
// The fourth character, such as the "2" of "COM2".
constexpr std::size_t kComDigitIndex = 3;

// EXITINFO.BBS offsets.
constexpr std::size_t kBaudRateOffset = 0;
// A text field's offset is that of its length byte; the characters start one further on, here at
// 242.
constexpr std::size_t kCallerNameOffset = 241;
constexpr std::size_t kLocationOffset = 277;
constexpr std::size_t kDataPhoneOffset = 628;
constexpr std::size_t kVoicePhoneOffset = 644;
constexpr std::size_t kLastCallTimeOffset = 660;
constexpr std::size_t kLastCallDateOffset = 666;
constexpr std::size_t kSecurityLevelOffset = 691;
constexpr std::size_t kTimesCalledOffset = 697;
constexpr std::size_t kTimeLimitOffset = 1293;
// Every field read lies within this many bytes (the last text field's 255
// characters included).
constexpr std::size_t kExitInfoBytesUsed = 1400;

// DORINFO1.DEF lines, from 0: the COM port, then the caller's.
constexpr std::size_t kDorinfoComLine = 3;
constexpr std::size_t kDorinfoFirstName = 6;
constexpr std::size_t kDorinfoLastName = 7;
constexpr std::size_t kDorinfoLocation = 8;
constexpr std::size_t kDorinfoSecurity = 10;
constexpr std::size_t kDorinfoMinutesLeft = 11;
// One past index 11, the last line used. Index 9 is read on the way but not kept.
constexpr std::size_t kDorinfoLinesUsed = 12;

// The largest unsigned 16-bit value, the same range that the level field of EXITINFO.BBS can hold.
constexpr unsigned long long kHighestLevel = 65535;
constexpr std::size_t kQuotedLineLength = 40;

// A drop file's line quoted in a message: no control bytes, not too long.
std::string Printable(std::string_view line) {
  std::string text(line.substr(0, kQuotedLineLength));
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return text;
}

// Whole seconds of the host file's last change, nullopt when it is not there.
std::optional<std::int64_t> ModifiedSeconds(DoorState& state, std::string_view dos_path) {
  // FileExists also writes its result into state.find_data, so an earlier lookup's data does not
  // survive this call.
  if (!FileExists(state, dos_path)) return std::nullopt;
  struct stat info {};
  const std::filesystem::path host = state.machine.dos().host_path(dos_path);
  // A file that cannot be examined counts as not there.
  if (::stat(host.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtime);
}

// The 16-bit numbers are unsigned.
std::string NumberField(std::span<const std::uint8_t> file, std::size_t offset) {
  return std::to_string(machine::get_u16_zero_filled(file, offset));
}

}  // namespace

// Going through a number and back drops leading zeros: "0045 min" collects "0045" and returns
// "45".
std::string DropFileNumber(std::string_view text) {
  std::string digits;
  const std::string trimmed = TrimBlanks(text);
  for (const char c : trimmed) {
    if (c < '0' || c > '9') break;
    // Ten digits at most reach std::stoull, far below its 64-bit limit, so the conversion cannot
    // overflow. Further digits are skipped, not treated as an error.
    if (digits.size() < 10) digits += c;  // beyond 32 bits it is damage anyway
  }
  if (digits.empty()) return {};
  return std::to_string(std::stoull(digits));
}

// "65535" passes unchanged, while "65536" or "abc" becomes "0" with a warning. The warning goes to
// the console at once and into startup_events as well, because the log may not be known yet.
std::string CallerLevel(DoorState& state, std::string_view line, std::string_view where) {
  const std::string level = DropFileNumber(line);
  // The empty test has to come first: std::stoull throws on text without digits.
  if (!level.empty() && std::stoull(level) <= kHighestLevel) return level;
  // Never the sysop's level for a caller the BBS did not describe.
  const std::string why = std::string(where) + " gives no security level (\"" +
                          Printable(line) + "\"): the caller gets the lowest, 0";
  state.machine.console().report_cause(std::string(kDiagnosisPrefix) + "warning: " + why);
  state.startup_events.push_back(" Warning: " + why);
  return "0";
}

std::optional<DropFileChoice> ChooseDropFile(std::optional<std::int64_t> dorinfo_time,
                                             std::optional<std::int64_t> door32_time) {
  const std::string dorinfo(kDorinfoFileName);
  const std::string door32(kDoor32FileName);
  if (!dorinfo_time && !door32_time) return std::nullopt;
  if (!door32_time) return DropFileChoice{DropFile::kDorinfo, dorinfo + " read: there is no " + door32};
  if (!dorinfo_time) return DropFileChoice{DropFile::kDoor32, door32 + " read: there is no " + dorinfo};
  // Both times are present from here on. 200 against 100 picks DORINFO1.DEF; 100 against 100
  // passes both strict comparisons and ends at DOOR32.SYS.
  if (*dorinfo_time > *door32_time) {
    return DropFileChoice{DropFile::kDorinfo, dorinfo + " read: it is newer than " + door32, true};
  }
  if (*door32_time > *dorinfo_time) {
    return DropFileChoice{DropFile::kDoor32, door32 + " read: it is newer than " + dorinfo, true};
  }
  return DropFileChoice{DropFile::kDoor32, door32 + " read: it is as new as " + dorinfo + ", and preferred", true};
}

DropFileChoice FindDropFile(DoorState& state) {
  const std::string& directory = state.caller.node_directory;
  const std::string dorinfo = directory + std::string(kDorinfoFileName);
  const std::string door32 = directory + std::string(kDoor32FileName);
  if (std::optional<DropFileChoice> choice =
          ChooseDropFile(ModifiedSeconds(state, dorinfo), ModifiedSeconds(state, door32))) {
    return *choice;
  }
  const machine::Dos& dos = state.machine.dos();
  // Either file would have been enough, so the cause explains what is wrong with both paths.
  throw StartupStop{std::string(kDropFileMissingMessage), /*beep=*/true, /*pause=*/false,
                    MissingFileProblem(dos, dorinfo) + "; " + MissingFileProblem(dos, door32)};
}

DorinfoCaller DorinfoCallerFromLines(const std::vector<std::string>& lines) {
  const auto line = [&](std::size_t index) {
    // A line beyond the end of the file reads as empty text, so a short file leaves fields empty
    // instead of failing.
    return index < lines.size() ? TrimBlanks(lines[index]) : std::string();
  };
  DorinfoCaller caller;
  caller.caller_name = line(kDorinfoFirstName);
  const std::string last = line(kDorinfoLastName);
  // The blank is added only between two names that are both there, so a lone first or last name
  // gets no stray blank.
  if (!last.empty()) caller.caller_name += caller.caller_name.empty() ? last : " " + last;
  caller.location = line(kDorinfoLocation);
  // Left untrimmed, so that the warning in CallerLevel quotes the line as the BBS wrote it.
  caller.security_line = kDorinfoSecurity < lines.size() ? lines[kDorinfoSecurity] : std::string();
  caller.time_limit = DropFileNumber(line(kDorinfoMinutesLeft));
  if (caller.time_limit.empty()) caller.time_limit = "0";
  return caller;
}

std::string BbsNameFromLine(std::string_view line) {
  std::string name(line);
  for (char& c : name) {
    if (kBbsNameReplaced.find(c) != std::string_view::npos) c = '-';
  }
  return name;
}

// A line that is too short or has no digit in that place gives 0, which ReadExitInfo takes for a
// local call.
int ComPortFromLine(std::string_view line) {
  if (line.size() <= kComDigitIndex) return 0;
  const char c = line[kComDigitIndex];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

// With count 0 and a length byte of 5 at offset 241, the text is bytes 242 to 246. The test
// against the file's size protects the read of the length byte itself.
std::string ReadExitField(std::span<const std::uint8_t> file, std::size_t start, std::size_t count) {
  if (count > 0) return BytesAsText(file, start, count);
  if (start >= file.size()) return {};
  return BytesAsText(file, start + 1, file[start]);
}

// The defaults for an empty file include the highest level, so for a remote caller ReadExitInfo
// must replace them afterwards.
void CallerFromExitInfo(std::span<const std::uint8_t> file, CallerRecord& caller) {
  if (file.empty()) {
    caller.caller_name = "SYSOP";
    caller.location = "SYSOP";
    caller.security_level = "65535";
    caller.baud_rate = caller.times_called = caller.time_limit = "0";
    caller.data_phone.clear();
    caller.voice_phone.clear();
    caller.last_call_time.clear();
    caller.last_call_date.clear();
    return;
  }
  caller.caller_name = ReadExitField(file, kCallerNameOffset, 0);
  caller.location = ReadExitField(file, kLocationOffset, 0);
  caller.baud_rate = NumberField(file, kBaudRateOffset);
  caller.times_called = NumberField(file, kTimesCalledOffset);
  caller.data_phone = ReadExitField(file, kDataPhoneOffset, 0);
  caller.voice_phone = ReadExitField(file, kVoicePhoneOffset, 0);
  caller.last_call_time = ReadExitField(file, kLastCallTimeOffset, 0);
  caller.last_call_date = ReadExitField(file, kLastCallDateOffset, 0);
  caller.security_level = NumberField(file, kSecurityLevelOffset);
  caller.time_limit = NumberField(file, kTimeLimitOffset);
}

DorinfoCaller ReadDorinfo(DoorState& state) {
  CallerRecord& caller = state.caller;
  const std::string path = caller.node_directory + std::string(kDorinfoFileName);
  if (!FileExists(state, path)) {
    throw StartupStop{std::string(kDropFileMissingMessage), /*beep=*/true, /*pause=*/false,
                      MissingFileProblem(state.machine.dos(), path)};
  }
  machine::TextReader reader = state.machine.dos().open_text_read(path);
  caller.bbs_name = BbsNameFromLine(reader.read_line_or_fail());
  caller.com_port = 0;
  // A local call needs the first line only. The COM port stays 0 and the returned caller is empty.
  if (caller.node_number == "0") return {};
  // The first line is already consumed; putting it back at index 0 keeps each index equal to the
  // line's place in the file.
  std::vector<std::string> lines = {caller.bbs_name};
  while (lines.size() <= kDorinfoComLine) lines.push_back(reader.read_line_or_fail());
  caller.com_port = ComPortFromLine(lines[kDorinfoComLine]);
  // The caller's lines: a BBS that writes EXITINFO.BBS may leave them out.
  while (lines.size() < kDorinfoLinesUsed) {
    // Unlike the lines up to the COM port, these are optional: the end of the file just stops the
    // loop.
    std::optional<std::string> line = reader.read_line();
    if (!line) break;
    lines.push_back(std::move(*line));
  }
  return DorinfoCallerFromLines(lines);
}

void ReadExitInfo(DoorState& state, const DorinfoCaller* dorinfo) {
  const std::string path = state.caller.node_directory + std::string(kExitInfoFileName);
  // An empty file gives the defaults, like a missing one; it is the BBS's to keep.
  std::vector<std::uint8_t> bytes;
  // kNever keeps the open from creating the file. When it is missing, bytes stays empty and the
  // defaults follow.
  if (std::optional<machine::BinaryFile> file =
          state.machine.dos().open_binary(path, machine::CreateMode::kNever)) {
    const std::uint64_t length = file->length();
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, kExitInfoBytesUsed)));
    // Shrinks the buffer to what was really read, so that a short read leaves no zero bytes that
    // would pass for file data.
    bytes.resize(file->read_at(0, bytes));
    file->close();
  }
  CallerRecord& caller = state.caller;
  // Runs even when DORINFO1.DEF will supply the caller: it also resets the fields that file does
  // not give here, such as the baud rate and phone numbers. The four assignments at the end then
  // replace the SYSOP values.
  CallerFromExitInfo(bytes, caller);
  // The local defaults are the sysop's own: for a local call only.
  if (!bytes.empty() || dorinfo == nullptr || caller.com_port == 0 || caller.node_number == "0") return;
  caller.caller_name = dorinfo->caller_name;
  caller.location = dorinfo->location;
  caller.security_level = CallerLevel(state, dorinfo->security_line, "DORINFO1.DEF line 11");
  caller.time_limit = dorinfo->time_limit;
}

}  // namespace door
