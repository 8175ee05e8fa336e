// quivdoor-areas: the door's area table and file lists from a plain list of
// directories, for a BBS that keeps no RemoteAccess files of its own.
//
//   quivdoor-areas [--log NAME] [--prune] [--import pcboard] AREA_LIST RA_DIR

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "areas_tool/build_areas.h"
#include "areas_tool/stored_text.h"
#include "machine/dos/cp437.h"
#include "machine/dos/drives.h"

namespace {

#ifndef QUIV_VERSION
// Used when the build defines no version. Any replacement must be a string literal too, because
// kVersion joins it to its neighbours at compile time.
#define QUIV_VERSION "unknown"
#endif

constexpr std::string_view kUsage =
    "usage: quivdoor-areas [--log NAME] [--prune] [--import pcboard] AREA_LIST RA_DIR\n";
constexpr std::string_view kVersion = "quivdoor-areas " QUIV_VERSION "\n";
// Repeats rules kept elsewhere, so both must change together: the 39 characters, for instance, are
// kAreaColumnWidth less the added "\".
constexpr std::string_view kHelp = R"(Usage: quivdoor-areas [--log NAME] [--prune] [--import pcboard] AREA_LIST RA_DIR
       quivdoor-areas --help | --version

Writes what QUIV-Door reads from plain directories of files: FILES.RA in
RA_DIR, a CONFIG.RA there when it has none (--log NAME: the BBS log it
names, *N standing for the node), and a FILES.BBS in each area's directory,
with descriptions from the FILE_ID.DIZ inside archives, DESCRIPT.ION or the
FILES.BBS already there. The lines of a FILES.BBS already there are kept,
in their order; files new in the directory are added at its end.

  --prune           drop the entries of files that are gone
  --import pcboard  read a list in PCBoard's style (size and date columns,
                    "|" continuation lines) the first time an area is written

AREA_LIST has one line per area:
  Area name = DIRECTORY[, list level[, download level]]
DIRECTORY is a host path, or a DOS path through QUIV_DRIVE_x (at most 39
characters). Empty lines and lines starting with # or ; are comments.

Run it again after uploads: only changed areas are redone, every file is
replaced by a rename.

Exit status: 0 done, 1 an area list or directory that cannot be used, or an
area not updated, 2 a wrong command line. See quivdoor-areas(1).
)";

// The command line after parsing. log_name stays empty without --log and is handed on as it is for
// a new CONFIG.RA.
struct Arguments {
  std::string log_name;
  bool prune = false;
  bool import_pcboard = false;
  std::string list;
  std::string ra_dir;
};

// Returns the exit status 1, so a caller can report and leave in one statement; the loops over
// errors and warnings ignore the value and go on.
int Complain(const std::string& text) {
  std::cerr << "quivdoor-areas: " << text << "\n";
  return 1;
}

// The switch has no default, so a compiler that checks enum switches can point out a result added
// later without a text. The empty string covers values outside the enum.
const char* ResultText(areas_tool::AreaResult result) {
  switch (result) {
    case areas_tool::AreaResult::kWritten: return "FILES.BBS written";
    case areas_tool::AreaResult::kUnchanged: return "unchanged";
    case areas_tool::AreaResult::kNoDirectory: return "no directory, no FILES.BBS";
    case areas_tool::AreaResult::kFailed: return "not updated";
  }
  return "";
}

// Checks everything it can before the first write: the list must be readable, free of errors and
// not empty, and RA_DIR must be a directory. Only then does BuildAreas touch the disk. Returns the
// exit status of the program.
int Run(const Arguments& arguments) {
  std::ifstream in(arguments.list, std::ios::binary);
  if (!in) return Complain("cannot read the area list " + arguments.list);
  std::ostringstream text;
  text << in.rdbuf();
  const areas_tool::AreaList list = areas_tool::ParseAreaList(text.str());
  // All bad lines are shown before giving up, in the form "areas.txt:7: the area has no name", so
  // the sysop can mend them in one go.
  for (const auto& error : list.errors) {
    Complain(arguments.list + ":" + std::to_string(error.line_number) + ": " + error.message);
  }
  if (!list.errors.empty()) return Complain("nothing written");
  if (list.areas.empty()) return Complain(arguments.list + " names no area; nothing written");

  const machine::DriveTable drives = machine::DriveTable::from_environment();
  const machine::PathResolver paths(drives);
  // RA_DIR goes through the same resolver as the area directories, so a DOS path works here as
  // well as a host path.
  const machine::Resolution ra_dir = paths.resolve(arguments.ra_dir);
  if (ra_dir.error != machine::DosErrorCode::kNone || !ra_dir.is_directory) {
    return Complain("RA_DIR " + arguments.ra_dir + " is no directory");
  }
  // The options are filled by position, in the order of BuildOptions and AreaOptions. The last two
  // are both bool, so swapping them would still compile. The report points into list.areas, which
  // therefore has to live until the printing is done.
  const areas_tool::BuildReport report =
      areas_tool::BuildAreas(list.areas, paths,
                             {ra_dir.host, arguments.log_name,
                              {arguments.prune, arguments.import_pcboard}});
  for (const auto& area : report.areas) {
    // The name is kept as CP437, as FILES.RA holds it; the terminal reads UTF-8.
    const std::string name = machine::Cp437ToUtf8(area.area->name);
    // Names come from the disk: no control byte of theirs reaches the terminal.
    for (const auto& warning : area.update.warnings) {
      Complain(name + ": " + areas_tool::Printable(warning));
    }
    std::cout << name << ": " << ResultText(area.update.result);
    // The other results carry no count: UpdateAreaFiles did not get as far as setting one, and
    // printing its 0 would look like an empty area.
    if (area.update.result == areas_tool::AreaResult::kWritten ||
        area.update.result == areas_tool::AreaResult::kUnchanged) {
      std::cout << " (" << area.update.files << (area.update.files == 1 ? " file)" : " files)");
    }
    std::cout << "\n";
  }
  // Counts the areas of the list, since each of them goes into FILES.RA whatever became of its
  // directory.
  std::cout << "FILES.RA: " << (report.files_ra_written ? "written" : "unchanged") << " ("
            << list.areas.size() << (list.areas.size() == 1 ? " area)\n" : " areas)\n");
  if (report.config_ra_written) std::cout << "CONFIG.RA: written\n";
  // Looked at only after the whole report is printed, so one kFailed area gives status 1 although
  // other areas and the RA files may have been written.
  for (const auto& area : report.areas) {
    if (area.update.result == areas_tool::AreaResult::kFailed) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  // Views into argv, whose strings last as long as the program runs.
  std::vector<std::string_view> words(argv + 1, argv + argc);
  std::vector<std::string> positional;
  // Options may stand before, between or after the two paths. Words are handled from left to
  // right, so --help wins over mistakes that follow it but not over a bad --import before it.
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--help" || words[i] == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (words[i] == "--version") {
      std::cout << kVersion;
      return 0;
    }
    if (words[i] == "--prune") {
      arguments.prune = true;
    } else if (words[i] == "--import") {
      // Steps on to the option's value first. The test for the end must stand left of the ||, or a
      // final "--import" would read past the last word.
      if (++i == words.size() || words[i] != "pcboard") {
        std::cerr << kUsage;
        return 2;
      }
      arguments.import_pcboard = true;
    } else if (words[i] == "--log") {
      // The next word is taken as the name whatever it looks like, so "--log --prune" names the
      // log "--prune" and does not prune.
      if (++i == words.size()) {
        std::cerr << kUsage;
        return 2;
      }
      arguments.log_name = words[i];
    } else {
      // An unknown option lands here as well; together with the two paths it makes three words,
      // and the count below rejects it.
      positional.emplace_back(words[i]);
    }
  }
  if (positional.size() != 2) {
    std::cerr << kUsage;
    return 2;
  }
  arguments.list = positional[0];
  arguments.ra_dir = positional[1];
  try {
    // Exceptions end here as one message and status 1, for instance when an RA file cannot be
    // written. Lists replaced before that stay replaced.
    return Run(arguments);
  } catch (const std::exception& error) {
    return Complain(error.what());
  }
}
