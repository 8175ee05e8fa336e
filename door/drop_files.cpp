#include "door/drop_files.h"

#include <string>
#include <vector>

#include "door/diagnosis.h"
#include "door/dos_helpers.h"
#include "door/exits.h"
#include "door/text.h"
#include "machine/le_bytes.h"

namespace door {
namespace {

constexpr std::string_view kBbsNameReplaced = " .,!*+?%;";
constexpr std::size_t kComDigitIndex = 3;

// EXITINFO.BBS offsets.
constexpr std::size_t kBaudRateOffset = 0;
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

// The 16-bit numbers are unsigned.
std::string NumberField(std::span<const std::uint8_t> file, std::size_t offset) {
  return std::to_string(machine::get_u16_zero_filled(file, offset));
}

}  // namespace

std::string BbsNameFromLine(std::string_view line) {
  std::string name(line);
  for (char& c : name) {
    if (kBbsNameReplaced.find(c) != std::string_view::npos) c = '-';
  }
  return name;
}

int ComPortFromLine(std::string_view line) {
  if (line.size() <= kComDigitIndex) return 0;
  const char c = line[kComDigitIndex];
  return c >= '0' && c <= '9' ? c - '0' : 0;
}

std::string ReadExitField(std::span<const std::uint8_t> file, std::size_t start, std::size_t count) {
  if (count > 0) return BytesAsText(file, start, count);
  if (start >= file.size()) return {};
  return BytesAsText(file, start + 1, file[start]);
}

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

void ReadDorinfo(DoorState& state) {
  CallerRecord& caller = state.caller;
  const std::string path = caller.node_directory + std::string(kDorinfoFileName);
  if (!FileExists(state, path)) {
    throw StartupStop{std::string(kDorinfoMissingMessage), /*beep=*/true, /*pause=*/false,
                      MissingFileProblem(state.machine.dos(), path)};
  }
  machine::TextReader reader = state.machine.dos().open_text_read(path);
  caller.bbs_name = BbsNameFromLine(reader.read_line_or_fail());
  caller.com_port = 0;
  if (caller.node_number == "0") return;
  reader.read_line_or_fail();
  reader.read_line_or_fail();
  caller.com_port = ComPortFromLine(reader.read_line_or_fail());
}

void ReadExitInfo(DoorState& state) {
  const std::string path = state.caller.node_directory + std::string(kExitInfoFileName);
  std::vector<std::uint8_t> bytes;
  bool empty_file_there = false;
  if (std::optional<machine::BinaryFile> file =
          state.machine.dos().open_binary(path, machine::CreateMode::kNever)) {
    const std::uint64_t length = file->length();
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, kExitInfoBytesUsed)));
    bytes.resize(file->read_at(0, bytes));
    empty_file_there = length == 0;
    file->close();
  }
  CallerFromExitInfo(bytes, state.caller);
  if (empty_file_there) DeleteFile(state, path);
}

}  // namespace door
