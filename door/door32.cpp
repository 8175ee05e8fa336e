// DOOR32.SYS: the caller, and the line that carries them.

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "door/diagnosis.h"
#include "door/drop_files.h"
#include "door/exits.h"
#include "door/text.h"
#include "machine/line/setting.h"

namespace door {
namespace {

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
constexpr int kHighestStandardDescriptor = 2;

std::string KindOf(mode_t type) {
  if (S_ISSOCK(type)) return "a socket";
  if (S_ISCHR(type)) return "a character device";
  if (S_ISFIFO(type)) return "a pipe";
  if (S_ISREG(type)) return "a file";
  if (S_ISDIR(type)) return "a directory";
  return "no socket";
}

StartupStop NoLine(const std::string& handle, const std::string& why) {
  return StartupStop{"ERROR - DOOR32.SYS - no caller's line at handle " + handle + "!", /*beep=*/true,
                     /*pause=*/false, "DOOR32.SYS: the caller's line at handle " + handle + ": " + why};
}

}  // namespace

Door32Caller Door32FromLines(const std::vector<std::string>& lines) {
  const auto line = [&](std::size_t index) -> std::string_view {
    return index < lines.size() ? std::string_view(lines[index]) : std::string_view();
  };
  const auto number = [&](std::size_t index) {
    const std::string value = DropFileNumber(line(index));
    return value.empty() ? std::string("0") : value;
  };
  Door32Caller caller;
  const std::string type = DropFileNumber(line(kDoor32CommType));
  caller.comm_type = type == "1" ? 1 : type == "2" ? 2 : 0;
  caller.handle = TrimBlanks(line(kDoor32Handle));
  caller.baud_rate = number(kDoor32Baud);
  caller.security_level = number(kDoor32Security);
  caller.security_line = std::string(line(kDoor32Security));
  caller.time_limit = number(kDoor32MinutesLeft);
  caller.node_number = DropFileNumber(line(kDoor32Node));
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

std::optional<std::string> Door32HandleProblem(int fd, int comm_type, std::optional<mode_t> type) {
  if (!type) return "descriptor " + std::to_string(fd) + " was not open when the door started";
  const bool socket = S_ISSOCK(*type);
  if (fd <= kHighestStandardDescriptor && !socket) {
    return "descriptor " + std::to_string(fd) + " is the BBS's standard I/O (" + KindOf(*type) +
           "), not the caller's socket (QUIV_COM1=stdio makes standard I/O the line)";
  }
  if (comm_type == 2 && !socket) return "descriptor " + std::to_string(fd) + " is " + KindOf(*type) + ", not a socket";
  if (comm_type == 1 && !socket && !S_ISCHR(*type)) {
    return "descriptor " + std::to_string(fd) + " is " + KindOf(*type) + ", neither a terminal nor a socket";
  }
  return std::nullopt;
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

  // The caller is the file's whatever the comm type: BBSes that run doors
  // on a pty of their own write type 0 for remote callers too.
  CallerRecord& caller = state.caller;
  caller.bbs_name = BbsNameFromLine(state.config.bbs_name);
  caller.caller_name = door32.caller_name;
  caller.security_level = CallerLevel(state, door32.security_line, "DOOR32.SYS line 8");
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
  if (caller.node_number == "0") return;

  // The line the sysop names wins over the comm type; "door32" there is the
  // handle's line with the sysop's options.
  const std::string named = state.machine.com_line_setting(kDoor32CallerPort);
  const bool named_handle =
      !named.empty() && machine::parse_line_setting(named).line == machine::kDoor32Line;
  if (!named.empty() && !named_handle) {
    caller.com_port = kDoor32CallerPort;
    if (!door32.node_number.empty()) caller.node_number = door32.node_number;
    return;
  }
  if (door32.comm_type == 0) return;
  if (!door32.node_number.empty()) caller.node_number = door32.node_number;
  caller.com_port = kDoor32CallerPort;

  bool handle_is_number = false;
  const std::optional<std::string> handle_line = Door32LineSetting(door32, &handle_is_number);
  if (!handle_is_number) {
    throw NoLine(door32.handle, "line 2 is no descriptor number (a BBS that passes no socket may serve "
                                "doors on a TCP port: QUIV_COM1=connect:HOST:PORT)");
  }
  const int fd = std::stoi(door32.handle);
  if (const std::optional<std::string> problem =
          Door32HandleProblem(fd, door32.comm_type, state.machine.given_descriptor_type(fd))) {
    throw NoLine(door32.handle, *problem);
  }
  const std::string setting = *handle_line + (named_handle ? named.substr(machine::kDoor32Line.size()) : "");
  try {
    state.machine.attach_line(kDoor32CallerPort, setting);
  } catch (const std::invalid_argument& failure) {
    throw NoLine(door32.handle, setting + ": " + failure.what());
  }
}

}  // namespace door
