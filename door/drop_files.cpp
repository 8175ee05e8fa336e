#include "door/drop_files.h"

#include <iostream>
#include <stdexcept>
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

// DOOR32.SYS lines, from 0.
constexpr std::size_t kDoor32CommType = 0;
constexpr std::size_t kDoor32Handle = 1;
constexpr std::size_t kDoor32Baud = 2;
constexpr std::size_t kDoor32RealName = 5;
constexpr std::size_t kDoor32Alias = 6;
constexpr std::size_t kDoor32Security = 7;
constexpr std::size_t kDoor32MinutesLeft = 8;
constexpr std::size_t kDoor32Node = 10;
constexpr int kDoor32CallerPort = 1;

// The leading digits after blanks, as decimal text without leading zeros.
std::string LeadingNumber(std::string_view text) {
  std::string digits;
  const std::string trimmed = TrimBlanks(text);
  for (const char c : trimmed) {
    if (c < '0' || c > '9') break;
    if (digits.size() < 10) digits += c;  // beyond 32 bits it is damage anyway
  }
  if (digits.empty()) return {};
  return std::to_string(std::stoull(digits));
}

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

Door32Caller Door32FromLines(const std::vector<std::string>& lines) {
  const auto line = [&](std::size_t index) -> std::string_view {
    return index < lines.size() ? std::string_view(lines[index]) : std::string_view();
  };
  const auto number = [&](std::size_t index) {
    const std::string value = LeadingNumber(line(index));
    return value.empty() ? std::string("0") : value;
  };
  Door32Caller caller;
  const std::string type = LeadingNumber(line(kDoor32CommType));
  caller.comm_type = type == "1" ? 1 : type == "2" ? 2 : 0;
  caller.handle = TrimBlanks(line(kDoor32Handle));
  caller.baud_rate = number(kDoor32Baud);
  caller.security_level = number(kDoor32Security);
  caller.time_limit = number(kDoor32MinutesLeft);
  caller.node_number = LeadingNumber(line(kDoor32Node));
  caller.caller_name = TrimBlanks(line(kDoor32RealName));
  if (caller.caller_name.empty()) caller.caller_name = TrimBlanks(line(kDoor32Alias));
  return caller;
}

std::optional<std::string> Door32LineSetting(const Door32Caller& caller, bool* handle_is_number) {
  const bool number = !caller.handle.empty() && caller.handle.size() <= 9 &&
                      caller.handle.find_first_not_of("0123456789") == std::string::npos;
  if (handle_is_number != nullptr) *handle_is_number = number;
  if (caller.comm_type == 0 || !number) return std::nullopt;
  std::string setting = "fd:" + std::to_string(std::stoi(caller.handle));
  if (caller.comm_type == 2) setting += kDoor32TelnetOptions;
  return setting;
}

bool UsesDoor32(DoorState& state) {
  const std::string& directory = state.caller.node_directory;
  return !FileExists(state, directory + std::string(kDorinfoFileName)) &&
         FileExists(state, directory + std::string(kDoor32FileName));
}

void ReadDoor32(DoorState& state) {
  if (state.config.bbs_name.empty()) {
    throw StartupStop{std::string(kBbsNameMissingMessage), /*beep=*/true, /*pause=*/false};
  }
  std::vector<std::string> lines;
  {
    // Closed before the line is attached: its descriptor is no caller's.
    machine::TextReader reader = state.machine.dos().open_text_read(
        state.caller.node_directory + std::string(kDoor32FileName));
    for (int i = 0; i < kDoor32Lines; ++i) lines.push_back(reader.read_line_or_fail());
  }
  const Door32Caller door32 = Door32FromLines(lines);

  CallerRecord& caller = state.caller;
  caller.bbs_name = BbsNameFromLine(state.config.bbs_name);
  caller.caller_name = door32.caller_name;
  caller.security_level = door32.security_level;
  caller.time_limit = door32.time_limit;
  caller.baud_rate = door32.baud_rate;
  caller.location.clear();
  caller.times_called = "0";
  caller.data_phone.clear();
  caller.voice_phone.clear();
  caller.last_call_time.clear();
  caller.last_call_date.clear();
  caller.com_port = 0;
  // Node "0" on the command line is a local call whatever the file says.
  if (caller.node_number == "0" || door32.comm_type == 0) return;
  if (!door32.node_number.empty()) caller.node_number = door32.node_number;

  caller.com_port = kDoor32CallerPort;
  // A sysop's QUIV_COM1 knows the serial line better; a socket is the BBS's own.
  if (door32.comm_type == 1 && state.machine.com_line_named(kDoor32CallerPort)) return;
  bool handle_is_number = false;
  const std::optional<std::string> setting = Door32LineSetting(door32, &handle_is_number);
  const std::string no_line = "ERROR - DOOR32.SYS - no caller's line at handle " + door32.handle + "!";
  if (!handle_is_number) throw StartupStop{no_line, /*beep=*/true, /*pause=*/false};
  try {
    state.machine.attach_line(kDoor32CallerPort, *setting);
  } catch (const std::invalid_argument& failure) {
    std::cerr << "quivdoor: DOOR32.SYS: " << *setting << ": " << failure.what() << "\n";
    throw StartupStop{no_line, /*beep=*/true, /*pause=*/false};
  }
}

void ReadExitInfo(DoorState& state) {
  const std::string path = state.caller.node_directory + std::string(kExitInfoFileName);
  // An empty file gives the defaults, like a missing one; it is the BBS's to keep.
  std::vector<std::uint8_t> bytes;
  if (std::optional<machine::BinaryFile> file =
          state.machine.dos().open_binary(path, machine::CreateMode::kNever)) {
    const std::uint64_t length = file->length();
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, kExitInfoBytesUsed)));
    bytes.resize(file->read_at(0, bytes));
    file->close();
  }
  CallerFromExitInfo(bytes, state.caller);
}

}  // namespace door
