#pragma once
// The door's global state: everything one call keeps from start-up to the end.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/dos/find_data.h"
#include "machine/machine.h"
#include "term/status_bar.h"
#include "term/terminal.h"

namespace door {

struct DoorConfig {
  std::string ra_dir;    // each of the three directories ends in "\"
  std::string quiv_dir;
  std::string tag_dir;
  std::string method;    // "FBBS" or "FDB"
  std::string comp_util;
  std::string dl_com;
  std::string ul_com;
  std::string bbs_name;     // for a BBS whose drop file carries none (DOOR32.SYS)
  std::string send_tagged;  // "yes": the tagged files are offered after a tag file
  std::string reader_page;  // "yes": the packet carries the reader's web page
  std::string ul_limit_kb;  // what one upload may write, in KiB; "": the default
  std::string time_limit;   // "no": the caller's time is not kept
};

struct CallerRecord {
  std::string node_directory;  // ends in "\"
  std::string node_number;     // "0" is a local call
  bool automatic = false;
  std::string bbs_name;        // blanks and . , ! * + ? % ; turned into "-"
  int com_port = 0;
  std::string caller_name;
  std::string location;
  std::string baud_rate;
  std::string times_called;
  std::string data_phone;
  std::string voice_phone;
  std::string last_call_time;
  std::string last_call_date;
  std::string security_level;
  std::string time_limit;
  std::string terminal;        // "UTF-8" or "CP437" when the caller's terminal was asked
};

inline constexpr char kAreaMarkSelected = static_cast<char>(0xFB);  // CP437 check mark

struct Area {
  std::string path;  // 40 characters, ends in "\" unless cut, blank-filled
  std::string name;  // 40 characters, blank-filled
  std::int16_t number = 0;  // its FILES.RA record number
  std::int32_t list_level = 0;
  std::int32_t download_level = 0;
  char mark = ' ';
};

// Room for the areas that the selection bitmap can hold.
inline constexpr int kMaxAreas = 2056;

struct DoorUser {
  static constexpr int kRecordSize = 300;
  static constexpr int kLastPacketOffset = 41;
  static constexpr int kBitmapOffset = 43;
  using Record = std::array<std::uint8_t, kRecordSize>;
  Record record{};
  std::uint32_t record_number = 0;  // 1-based; 32 bits, so a big file never wraps
};

// AreaSelected: bit k (from 1) of the selection bitmap.
int AreaSelected(const DoorUser& user, int k);

struct DoorState {
  explicit DoorState(machine::Machine& m) : machine(m), terminal{m, 0} {}

  machine::Machine& machine;
  DoorConfig config;
  CallerRecord caller;
  term::Terminal terminal;      // holds PortBase
  std::vector<Area> areas;      // the area table; its size is the area count
  DoorUser user;
  std::string log_file_name;    // empty: no log lines
  machine::FindData find_data;  // the last FileExists / LookupFile result
  std::string work_dir;         // the call's own directory, "\"-ended; "" until made
  // Log events of start-up (which drop file, a warning), written once the
  // log is known.
  std::vector<std::string> startup_events;
  machine::DirectoryHold work_dir_hold;  // held while the call lives (work_directory.h)

  term::StatusValues status_values() const;
};

}  // namespace door
