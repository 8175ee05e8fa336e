/*
 * Answers the two information options with fixed texts. ProgramInfoRequested returns the text, or
 * nullopt when the command line is meant for a normal run.
 */
#include "door/program_info.h"

#include <string_view>

#ifndef QUIV_VERSION
// Used when the build does not define the version; --version then prints "quivdoor unknown". The
// value must be a string literal, since VersionText joins it to its neighbours at compile time.
#define QUIV_VERSION "unknown"
#endif

namespace door {

std::string VersionText() { return "quivdoor " QUIV_VERSION "\n"; }

// The raw string is printed exactly as laid out here, line breaks and indentation included.
// Nothing ties it to the code that reads these settings, so a changed key or default has to be
// changed here too.
std::string HelpText() {
  return R"(Usage: quivdoor NODE_DIR NODE [/A]
       quivdoor --help | --version

A file-list door for a RemoteAccess-style BBS. The BBS runs it for one caller
after writing DORINFO1.DEF and EXITINFO.BBS (or DOOR32.SYS) into NODE_DIR (a
DOS path such as C:\RA\NODE1); NODE 0 is a local call. /A builds and sends a
packet at once. The exit code is always 0.

With both DORINFO1.DEF and DOOR32.SYS there, the newer is read, DOOR32.SYS
when they are as new as each other (the log says which and why). DOOR32.SYS
always gives the caller; so does DORINFO1.DEF of a remote call without
EXITINFO.BBS. The "SYSOP" defaults are for a local call only.

QUIV.CFG is the first non-empty one in the current directory, the program's
directory or /etc/quivdoor/. Keys: RA_DIR= QUIV_DIR= TAG_DIR= METHOD=FBBS|FDB
COMP_UTIL= DL_COM= UL_COM=, and BBS_NAME= (needed with DOOR32.SYS)
SEND_TAGGED=yes

Machine settings (environment):
  QUIV_DRIVE_C .. QUIV_DRIVE_Z  host directory behind a DOS drive letter
  QUIV_COM1 .. QUIV_COM4        stdio, fd:N, connect:HOST:PORT, door32
                                (COM1: the DOOR32.SYS line) or a terminal
                                device, then options ,telnet ,utf8 ,cp437
                                ,detect (default: stdio); a set QUIV_COM1
                                wins over DOOR32.SYS's comm type
  QUIV_CONSOLE                  tty, none or a terminal device
  QUIV_IDLE_MINUTES             minutes without a key at a prompt before
                                the door ends (default 10; 0: never)

What failed is said on standard error in lines starting "quivdoor: ".
See quivdoor(1).
)";
}

std::optional<std::string> ProgramInfoRequested(int argc, const char* const* argv) {
  // A count of 2 means the program name and one argument, so "--help" followed by anything else is
  // not answered here. The null test comes before the string_view is built, which needs a real
  // pointer.
  if (argc != 2 || argv[1] == nullptr) return std::nullopt;
  const std::string_view argument = argv[1];
  if (argument == "--help") return HelpText();
  if (argument == "--version") return VersionText();
  return std::nullopt;
}

}  // namespace door
