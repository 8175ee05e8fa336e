#pragma once
// Byte builders for the RemoteAccess files and drop files of a sample BBS.
//
// Every record is built in a zero-filled buffer and written field by field at
// the offsets named below, numbers little-endian, texts as a length byte and
// the characters (the rest of the field's room stays zero). Bytes are held in
// std::string so they compare and write directly. A text longer than its
// field's room throws std::invalid_argument; a damaged record is made by
// editing the bytes afterwards.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/ra_layout.h"

namespace sample_bbs {

using Bytes = std::string;

void PutU16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value);
std::uint16_t GetU16(std::string_view bytes, std::size_t offset);
std::uint32_t GetU32(std::string_view bytes, std::size_t offset);
// Length byte at `offset`, then the characters; `room` characters at most.
void PutText(Bytes& bytes, std::size_t offset, std::string_view text, std::size_t room);
// The text of a length byte and its characters, as far as the bytes go.
std::string GetText(std::string_view bytes, std::size_t offset);

// CONFIG.RA and FILES.RA as the door reads them.
namespace config_ra = records::config_ra;
namespace files_ra = records::files_ra;

// EXITINFO.BBS: the caller's record as the BBS leaves it in the node directory.
namespace exit_info {
inline constexpr std::size_t kSize = 1600;
inline constexpr std::size_t kBaud = 0;            // 16-bit
inline constexpr std::size_t kName = 241;          // text, room 35
inline constexpr std::size_t kNameRoom = 35;
inline constexpr std::size_t kLocation = 277;      // text, room 25
inline constexpr std::size_t kLocationRoom = 25;
inline constexpr std::size_t kDataPhone = 628;     // text, room 15
inline constexpr std::size_t kVoicePhone = 644;    // text, room 15
inline constexpr std::size_t kPhoneRoom = 15;
inline constexpr std::size_t kLastCallTime = 660;  // text "HH:MM", room 5
inline constexpr std::size_t kLastCallTimeRoom = 5;
inline constexpr std::size_t kLastCallDate = 666;  // text "MM-DD-YY", room 8
inline constexpr std::size_t kLastCallDateRoom = 8;
inline constexpr std::size_t kSecurity = 691;      // 16-bit
inline constexpr std::size_t kTimesCalled = 697;   // 32-bit call counter
inline constexpr std::size_t kTimeLimit = 1293;    // 16-bit, minutes
}  // namespace exit_info

Bytes ConfigRa(std::string_view log_name, std::string_view fdb_directory = {});

// A defined area; FilesRaUndefined() is an all-zero record (no name, no path).
Bytes FilesRaRecord(std::string_view name, std::string_view path, std::uint16_t download_level,
                    std::uint16_t list_level);
Bytes FilesRaUndefined();

struct ExitInfoFields {
  std::uint16_t baud = 38400;
  std::string name = "John Caller";
  std::string location = "Springfield";
  std::string data_phone = "555-0100";
  std::string voice_phone = "555-0199";
  std::string last_call_time = "21:15";
  std::string last_call_date = "12-01-24";
  std::uint16_t security = 100;
  std::uint32_t times_called = 42;
  std::uint16_t time_limit = 60;
};
Bytes ExitInfo(const ExitInfoFields& fields);

// Lines joined with CR LF, each line ended by one (the DOS text files).
std::string TextLines(const std::vector<std::string>& lines);

// DORINFO1.DEF's usual thirteen lines: BBS name, sysop's first and last name,
// "COM<port>" (COM0 for a local call), speed, 0, caller's first and last
// name, location, graphics (1 = ANSI), security level, minutes left, -1.
struct DorInfoFields {
  std::string bbs_name = "Star Base BBS";
  std::string sysop_first = "Sam";
  std::string sysop_last = "Sysop";
  int com_port = 1;
  std::uint32_t baud = 38400;
  std::string caller_name = "John Caller";
  std::string location = "Springfield";
  std::uint16_t security = 100;
  std::uint16_t minutes_left = 60;
};
std::vector<std::string> DorInfoLines(const DorInfoFields& fields);
std::string DorInfo(const std::vector<std::string>& lines);  // = TextLines

// QUIV.CFG: the door's seven settings, written as KEY=value lines after a
// comment line; an empty value is written as "KEY=" and an absent one (a
// key in `omit`) not at all.
struct QuivConfig {
  std::string ra_dir = "C:\\RA";
  std::string quiv_dir = "C:\\QUIV";
  std::string tag_dir = "C:\\RA\\TAGS";
  std::string method = "FBBS";
  std::string comp_util;
  std::string dl_com;
  std::string ul_com;
};
std::vector<std::string> QuivCfgLines(const QuivConfig& config,
                                      const std::vector<std::string>& omit = {});
std::string QuivCfg(const QuivConfig& config, const std::vector<std::string>& omit = {});

}  // namespace sample_bbs
