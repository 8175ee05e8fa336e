/*
 * Lays out a sample BBS under a root directory whose "c" subdirectory stands for drive C.
 * DescribeSampleBbs works out the model: paths, areas, file dates, list lines and the door's
 * commands. WriteSampleBbs starts from that same model and puts it on disk, so the description and
 * the files agree. The SampleBbs methods then answer questions from the model, such as the host
 * path of a DOS path or which areas a caller may see. Areas keep their order throughout, because a
 * record's position in FILES.RA is its area number.
 */
#include "tools/sample_bbs/sample_bbs.h"

#include "machine/dos/path.h"
#include "tools/sample_bbs/file_database.h"
#include "tools/sample_bbs/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace sample_bbs {
namespace {

namespace fs = std::filesystem;

// Puts a program on the caller's line of a COM port, wherever the machine
// settings put that line, so that one QUIV.CFG serves every kind of line.
constexpr std::string_view kLineScript = R"(#!/bin/sh
# line.sh PORT PROGRAM [ARGS...]: runs PROGRAM on the caller's line of COM PORT.
port=$1
shift
case $port in
  [1-4]) ;;
  *) echo "line.sh: no COM port '$port'" >&2; exit 1 ;;
esac
eval "line=\${QUIV_COM$port:-stdio}"
case $line in
  # A socket without options: the program is put on it. Anything else (a
  # line with options, standard I/O, a terminal device) the door relays
  # through the program's own standard input and output.
  fd:[0-9]*,*) exec "$@" ;;
  fd:*) fd=${line#fd:}
    case $fd in
      [0-9]) exec "$@" <&"$fd" >&"$fd" ;;
      # dash redirects single-digit descriptors only
      *) exec bash -c 'fd=$1; shift; exec "$@" <&"$fd" >&"$fd"' line.sh "$fd" "$@" ;;
    esac ;;
  *) exec "$@" ;;
esac
)";

std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string list_line(const FileSpec& file) {
  std::string line = file.list_name;
  // Short names are padded so descriptions line up: an 8-character name gets 4 blanks plus the
  // separator. The size test matters because resize would cut a longer name.
  if (line.size() < 12) line.resize(12, ' ');
  return line + " " + file.description;
}

// Bytes that differ from file to file, so that an archive of them is no
// accident of equal contents.
std::string file_contents(const std::string& name, std::uint32_t size) {
  // The name alone seeds the generator, so the same name and size give the same bytes on every
  // run. The arithmetic is unsigned and wraps by design.
  std::uint32_t state = 2166136261u;
  for (const char c : name) state = (state ^ static_cast<std::uint8_t>(c)) * 16777619u;
  std::string bytes(size, '\0');
  for (auto& b : bytes) {
    state = state * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after short cycles.
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}

void set_mtime(const fs::path& file, std::time_t mtime) {
  // The first entry is the access time and the second the modification time; both get the same
  // whole second.
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  if (utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) {
    throw std::runtime_error("utimensat " + file.string() + ": " + std::strerror(errno));
  }
}

// Fills in one area without touching the disk. An undefined area carries only its record number
// and flag, yet still takes a place in the list. The list file's lines are the header lines
// followed by each listed file's lines in the order of the spec.
SampleArea describe_area(const fs::path& drive_c, const AreaSpec& spec, int record_number,
                         const CivilDate& today) {
  SampleArea area;
  area.record_number = record_number;
  area.defined = spec.defined;
  if (!spec.defined) return area;
  area.name = spec.name;
  area.dos_path = spec.dos_path;
  area.host_dir = drive_c / spec.disk_dir;
  area.download_level = spec.download_level;
  area.list_level = spec.list_level;
  if (!spec.files_bbs_name.empty()) area.files_bbs = area.host_dir / spec.files_bbs_name;
  area.files_bbs_lines = spec.header_lines;
  for (const auto& file_spec : spec.files) {
    SampleFile file;
    file.list_name = file_spec.list_name;
    file.disk_name = file_spec.disk_name;
    // A file without a disk name exists only in the listing: it has no host path, its size is 0,
    // and write_area skips it.
    if (!file.disk_name.empty()) file.host_path = area.host_dir / file.disk_name;
    file.size = file.disk_name.empty() ? 0 : file_spec.size;
    file.days_ago = file_spec.days_ago;
    file.mtime = LocalNoon(today, file_spec.days_ago);
    // The opposite case, a file with no list name, is on disk but missing from the area's list. An
    // area without a list file gets no list lines at all.
    if (!file.list_name.empty() && !area.files_bbs.empty()) {
      file.list_lines.push_back(list_line(file_spec));
      for (const auto& line : file_spec.continuation) file.list_lines.push_back(line);
      area.files_bbs_lines.insert(area.files_bbs_lines.end(), file.list_lines.begin(),
                                  file.list_lines.end());
    }
    area.files.push_back(std::move(file));
  }
  return area;
}

void write_area(const SampleArea& area) {
  if (!area.defined) return;
  fs::create_directories(area.host_dir);
  for (const auto& file : area.files) {
    if (file.host_path.empty()) continue;
    WriteHostFile(file.host_path, file_contents(file.disk_name, file.size));
    // This has to follow the write, which would otherwise set the modification time to now.
    set_mtime(file.host_path, file.mtime);
  }
  if (!area.files_bbs.empty()) WriteHostFile(area.files_bbs, TextLines(area.files_bbs_lines));
}

}  // namespace

SampleBbs DescribeSampleBbs(const fs::path& root, const SampleOptions& options) {
  SampleBbs bbs;
  // An absolute root keeps the stored paths valid if the process later changes its working
  // directory.
  bbs.root = fs::absolute(root).lexically_normal();
  bbs.options = options;
  // File dates are counted back from this day, so passing a fixed one makes them repeatable.
  bbs.today = options.today.value_or(LocalToday());
  const fs::path drive_c = bbs.root / "c";
  bbs.environment["QUIV_DRIVE_C"] = drive_c.string();
  bbs.cwd = drive_c / "QUIV";
  bbs.node_dir_dos = options.node_dir;
  bbs.door_args = {options.node_dir, options.node};

  // The path becomes part of a shell command line, so it is quoted; the line needs bbs.cwd, set
  // above.
  const std::string line_script = machine::shell_quote((bbs.cwd / "line.sh").string());
  bbs.config.method = options.method;
  // With a stdio line every command's output is the caller's line: 7-Zip's
  // own output goes nowhere.
  bbs.config.comp_util = "7z a -tzip -bso0 -bsp0 $1 $2";
  // line.sh takes $1 as its PORT and runs the rest of the line as the program.
  bbs.config.dl_com = "sh " + line_script + " $1 sz -q $2";
  // The door runs the receiver in the call's own work directory, so what
  // the caller sends lands there; -R keeps it there.
  bbs.config.ul_com = "sh " + line_script + "$1 rz -R -q";

  const std::vector<AreaSpec> specs = options.areas.value_or(DefaultAreaSpecs());
  int record_number = 0;
  // Numbers start at 1 and undefined areas use one up too, which keeps them equal to the record
  // positions in FILES.RA.
  for (const auto& spec : specs) bbs.areas.push_back(describe_area(drive_c, spec, ++record_number, bbs.today));
  return bbs;
}

SampleBbs WriteSampleBbs(const fs::path& root, const SampleOptions& options) {
  SampleBbs bbs = DescribeSampleBbs(root, options);
  const fs::path drive_c = bbs.root / "c";
  fs::create_directories(drive_c / "RA" / "TAGS");
  fs::create_directories(bbs.cwd);

  const fs::path ra = drive_c / "RA";
  if (options.write_config_ra) WriteHostFile(ra / "CONFIG.RA", ConfigRa(options.log_name));
  Bytes files_ra;
  for (const auto& area : bbs.areas) {
    // One record is appended per area, including undefined ones; leaving those out would shift
    // every later area to a lower number.
    files_ra += area.defined ? FilesRaRecord(area.name, area.dos_path, area.download_level, area.list_level)
                             : FilesRaUndefined();
  }
  WriteHostFile(ra / "FILES.RA", files_ra);
  for (const auto& area : bbs.areas) write_area(area);
  if (options.write_file_database) WriteFileDatabase(bbs);

  const fs::path node_dir = bbs.host(bbs.node_dir_dos);
  fs::create_directories(node_dir);
  // Fields not named here keep the defaults of DorInfoFields, such as the sysop's name and 60
  // minutes left.
  WriteHostFile(node_dir / "DORINFO1.DEF", DorInfo(DorInfoLines({.bbs_name = options.bbs_name,
                                                                .com_port = options.com_port,
                                                                .baud = options.baud,
                                                                .caller_name = options.caller_name,
                                                                .location = options.location,
                                                                .security = options.security_level})));
  if (options.write_exitinfo) {
    // Baud, name, location and security repeat the values given to DORINFO1.DEF, so the two drop
    // files agree about the caller.
    WriteHostFile(node_dir / "EXITINFO.BBS", ExitInfo({.baud = options.baud,
                                                     .name = options.caller_name,
                                                     .location = options.location,
                                                     .security = options.security_level}));
  }

  if (options.write_quiv_cfg) WriteHostFile(bbs.cwd / "QUIV.CFG", QuivCfg(bbs.config));
  WriteHostFile(bbs.cwd / "line.sh", kLineScript);
  // The mode is replaced, not added to: the owner may read, write and execute, everyone else may
  // read and execute.
  fs::permissions(bbs.cwd / "line.sh", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
  return bbs;
}

fs::path SampleBbs::host(std::string_view dos_path) const {
  // Only drive C is mapped, to the "c" directory under the root.
  return ResolveDosPath({{'C', root / "c"}}, dos_path);
}

std::vector<const SampleArea*> SampleBbs::visible_areas() const {
  // Without EXITINFO.BBS the level used is 65535, the largest a 16-bit list level can hold, so no
  // area is hidden because of its level.
  return visible_areas(options.write_exitinfo ? options.security_level : 65535u);
}

std::vector<const SampleArea*> SampleBbs::visible_areas(std::uint32_t security_level) const {
  std::vector<const SampleArea*> table;
  for (const auto& area : areas) {
    // The limit is inclusive: a caller of level 100 sees an area with list level 100 but not one
    // with 101. An area without a name or a path is left out at any level.
    if (area.defined && !area.name.empty() && !area.dos_path.empty() && area.list_level <= security_level) {
      // The pointers refer into this object's areas, so they are valid only while it lives and
      // that vector is unchanged.
      table.push_back(&area);
    }
  }
  return table;
}

fs::path SampleBbs::log_file() const {
  std::string name = upper(options.log_name);
  // Upper-casing comes first, so "*n" is found as well. Only the first marker is replaced, and the
  // node is inserted as given: "door*n.log" with node "2" becomes "DOOR2.LOG".
  if (const auto at = name.find("*N"); at != std::string::npos) name.replace(at, 2, options.node);
  return host(name);
}

}  // namespace sample_bbs
