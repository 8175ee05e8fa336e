#pragma once
// A complete, consistent RemoteAccess set-up in a directory: the fixture of
// the tests and the BBS of the demo.
//
// Layout under the root (drive C: is <root>/c, and every DOS path below
// resolves through QUIV_DRIVE_C):
//   c/RA/CONFIG.RA, c/RA/FILES.RA         system files (log "C:\RA\RA*N.LOG")
//   c/RA/NODE1/DORINFO1.DEF, EXITINFO.BBS  drop files of node 1
//   c/RA/TAGS/                             TAG_DIR
//   c/QUIV/QUIV.CFG, c/QUIV/line.sh        the door's directory and its current directory
//   c/FILES/...                            the file areas with their FILES.BBS lists
// The areas (DefaultAreaSpecs) are a dozen FILES.RA records: an undefined
// record between two areas, an area above the caller's level, paths written
// without the trailing "\" (one with it), directories and files in upper and
// lower case on disk, files inside and outside a 14-day window, and lists
// with header lines, "+" and blank continuations, a TAB, an 85-character
// description, a 12-character name, a listed file missing on disk and an
// area whose FILES.BBS is missing.
//
// The transfer commands run through line.sh, which puts a program on the
// caller's line whatever QUIV_COM<n> says (stdio, fd:N or a device), so one
// QUIV.CFG serves every way a test connects the caller.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample_bbs/records.h"

namespace sample_bbs {

struct CivilDate {
  int year = 2024;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  bool operator==(const CivilDate&) const = default;
};
// Today by the local clock (which libfaketime may pin).
CivilDate LocalToday();
// Local noon of the day `days_ago` days before `today`.
std::time_t LocalNoon(const CivilDate& today, int days_ago);
// "YYYY-MM-DD"; nullopt for anything else.
std::optional<CivilDate> ParseIsoDate(std::string_view text);

// One file of an area: on disk, in the area's FILES.BBS, or both.
struct FileSpec {
  std::string list_name;  // name in FILES.BBS ("" = not listed)
  std::string disk_name;  // name on disk ("" = listed but missing)
  int days_ago = 0;       // its date: local noon that many days before today
  std::uint32_t size = 0;
  std::string description;                // FILES.BBS text from column 14
  std::vector<std::string> continuation;  // further lines, written as given
};

struct AreaSpec {
  bool defined = true;  // false: an all-zero FILES.RA record
  std::string name;
  std::string dos_path;  // as written in FILES.RA
  std::string disk_dir;  // under the drive's root, '/' separated, in its case on disk
  std::uint16_t download_level = 0;
  std::uint16_t list_level = 0;
  std::string files_bbs_name = "FILES.BBS";  // "" = no list in the area
  std::vector<std::string> header_lines;     // written before the files' lines
  std::vector<FileSpec> files;
};
std::vector<AreaSpec> DefaultAreaSpecs();

struct SampleOptions {
  std::string caller_name = "John Caller";
  std::string location = "Springfield";
  std::uint16_t security_level = 100;
  std::uint16_t baud = 38400;
  std::string node = "1";  // the node number on the command line
  std::string node_dir = "C:\\RA\\NODE1";  // the node directory on the command line
  std::string bbs_name = "Star Base BBS";
  std::string method = "FBBS";
  int com_port = 1;  // DORINFO1.DEF's "COM<n>"
  bool write_exitinfo = true;
  bool write_config_ra = true;
  bool write_quiv_cfg = true;
  bool write_file_database = true;  // FILES.RDX, HDR and TXT (file_database.h)
  std::string log_name = "C:\\RA\\RA*N.LOG";
  std::optional<CivilDate> today;  // dates of the files; default LocalToday()
  std::optional<std::vector<AreaSpec>> areas;  // default DefaultAreaSpecs()
};

// A file as written.
struct SampleFile {
  std::string list_name;  // "" = not listed
  std::string disk_name;  // "" = missing on disk
  std::filesystem::path host_path;  // empty when missing on disk
  std::uint32_t size = 0;
  int days_ago = 0;
  std::time_t mtime = 0;
  std::vector<std::string> list_lines;  // its FILES.BBS lines, without CR LF
};

// A FILES.RA record as written, record_number j (from 1).
struct SampleArea {
  int record_number = 0;
  bool defined = true;
  std::string name;
  std::string dos_path;
  std::filesystem::path host_dir;
  std::uint16_t download_level = 0;
  std::uint16_t list_level = 0;
  std::filesystem::path files_bbs;  // host path; empty when the area has none
  std::vector<std::string> files_bbs_lines;  // every line, without CR LF
  std::vector<SampleFile> files;
};

struct SampleBbs {
  std::filesystem::path root;
  SampleOptions options;
  CivilDate today;
  // The machine settings under which the DOS paths resolve (QUIV_DRIVE_C).
  std::map<std::string, std::string> environment;
  std::filesystem::path cwd;             // host directory of C:\QUIV, where QUIV.CFG is
  std::string node_dir_dos;              // "C:\RA\NODE1"
  std::vector<std::string> door_args;    // {"C:\RA\NODE1", "1"}
  QuivConfig config;                     // as written to QUIV.CFG
  std::vector<SampleArea> areas;         // every FILES.RA record, in order

  // Host path of a DOS path ("C:\RA\FILES.RA"), names matched as DOS does
  // (exact first, then ignoring ASCII case); a missing tail is kept as given.
  std::filesystem::path host(std::string_view dos_path) const;
  // The area table the door builds for this caller: defined records whose
  // list level the security level reaches, in FILES.RA order (position k is
  // element k - 1).
  std::vector<const SampleArea*> visible_areas() const;
  std::vector<const SampleArea*> visible_areas(std::uint32_t security_level) const;
  // Host path of the log for the node: "*N" replaced by the node number.
  std::filesystem::path log_file() const;
};

// Writes the set-up under `root` (created when missing; files already there
// are replaced). Throws std::runtime_error / std::filesystem::filesystem_error.
SampleBbs WriteSampleBbs(const std::filesystem::path& root, const SampleOptions& options = {});

// The same description of an existing set-up, without writing anything.
SampleBbs DescribeSampleBbs(const std::filesystem::path& root, const SampleOptions& options = {});

// Host path of a DOS path under a drive table (letter -> host directory).
std::filesystem::path ResolveDosPath(const std::map<char, std::filesystem::path>& drives,
                                     std::string_view dos_path);

}  // namespace sample_bbs
