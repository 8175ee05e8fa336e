#pragma once
// The sysop's status bar on rows 24 and 25 of the local screen, written
// straight into screen memory: it never moves the cursor or changes colours,
// and the caller never sees it.

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace term {

struct StatusValues {
  std::string caller_name;
  std::string location;
  std::string baud_rate;
  std::string security_level;
  std::string time_limit;
  std::string node_number;
  std::string voice_phone;
  std::string data_phone;
  std::string last_call_date;
  std::string last_call_time;
  std::string times_called;
  std::string terminal = {};  // "UTF-8" or "CP437" once asked, else ""
};

void PokeStatusText(machine::ScreenBuffer& screen, std::string_view text, std::uint8_t attribute,
                    int row, int column);
void DrawStatusMain(machine::ScreenBuffer& screen, const StatusValues& values);
void DrawStatusPhones(machine::ScreenBuffer& screen, const StatusValues& values);
void BlankStatusBar(machine::ScreenBuffer& screen);
void ClearStatusBar(machine::ScreenBuffer& screen);

// Installs the F1..F12 traps for the rest of the call.
void ArmFunctionKeys(machine::Machine& machine, StatusValues values);

}  // namespace term
