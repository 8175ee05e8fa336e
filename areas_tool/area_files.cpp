/*
 * Decides whether an area's FILES.BBS is out of date and rewrites it if so. UpdateAreaFiles takes
 * one snapshot of the directory with ReadDirectory, runs the old list through KeepSysopList with a
 * lookup into that snapshot, and compares modification times. A current area returns there, before
 * any archive is opened. Otherwise the files the old list lacks get descriptions and are added to
 * the kept text. The new list is then given the directory's time, on which the comparison of the
 * next run relies.
 */
#include "areas_tool/area_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "areas_tool/archive_diz.h"
#include "areas_tool/descriptions.h"
#include "areas_tool/pcboard_list.h"
#include "areas_tool/stored_text.h"
#include "areas_tool/sysop_list.h"
#include "door/text.h"
#include "machine/dos/path.h"
#include "machine/host/replace_file.h"

namespace areas_tool {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFilesBbs = "FILES.BBS";
constexpr std::string_view kDescriptIon = "DESCRIPT.ION";

struct HostFile {
  std::string host_name;
  std::string dos_name;
  timespec mtime{};
};

// Strictly newer: equal times give false, so a list that carries its directory's own time counts
// as current. Nanoseconds decide only when the seconds are equal.
bool Newer(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// stat() follows symbolic links, so a link to a regular file counts as that file. Any failure, a
// dangling link included, becomes nullopt.
std::optional<struct stat> Stat(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The directory's own lists, whatever case they are spelled in on disk.
struct DirectoryContents {
  std::vector<HostFile> files;
  std::optional<std::string> files_bbs_name;
  std::optional<std::string> descript_ion_name;
  timespec descript_ion_mtime{};
};

DirectoryContents ReadDirectory(const fs::path& directory, std::vector<std::string>& warnings) {
  DirectoryContents contents;
  std::map<std::string, std::string> taken;  // DOS name -> host name
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  // The iterator promises no order. Sorting makes it repeatable which of two files with one DOS
  // name stays: the first in byte order is kept and the later one is left out with a warning.
  std::sort(names.begin(), names.end());
  // Short names as the door's DOS gives them, from the same whole listing.
  const machine::DirectoryListing listing(names);
  for (const std::string& name : names) {
    if (name.starts_with('.')) continue;  // hidden on the host, and our temporary files
    const std::optional<struct stat> info = Stat(directory / name);
    // Directories and names that have vanished since the listing stop here, though they took part
    // in the short names worked out above.
    if (!info || !S_ISREG(info->st_mode)) continue;
    if (machine::dos_names_equal(name, kFilesBbs)) {
      contents.files_bbs_name = name;
      continue;
    }
    if (machine::dos_names_equal(name, kDescriptIon)) {
      contents.descript_ion_name = name;
      contents.descript_ion_mtime = info->st_mtim;
    }
    const std::string dos_name = listing.dos_name(name);
    if (const auto [at, added] = taken.emplace(dos_name, name); !added) {
      warnings.push_back("left out, the same DOS name as " + at->second + ": " + name);
      continue;
    }
    // DESCRIPT.ION has claimed its DOS name by now, so another file that maps to it is reported;
    // only then is it kept out of the files to be added.
    if (machine::dos_names_equal(name, kDescriptIon)) continue;
    contents.files.push_back({name, dos_name, info->st_mtim});
  }
  // This order becomes the order in which new entries are appended to the list.
  std::sort(contents.files.begin(), contents.files.end(),
            [](const HostFile& a, const HostFile& b) { return a.dos_name < b.dos_name; });
  return contents;
}

}  // namespace

AreaUpdate UpdateAreaFiles(const fs::path& directory, const AreaOptions& options) {
  AreaUpdate update;
  const std::optional<struct stat> directory_info = Stat(directory);
  if (!directory_info || !S_ISDIR(directory_info->st_mode)) {
    update.result = AreaResult::kNoDirectory;
    update.warnings.push_back("no such directory: " + directory.string());
    return update;
  }
  std::vector<std::string> warnings;  // said only when the area is written
  const DirectoryContents contents = ReadDirectory(directory, warnings);
  std::map<std::string, const HostFile*> by_dos_name;
  // The map points into contents.files, which is const from here on; a change to that vector could
  // leave the pointers dangling.
  for (const HostFile& file : contents.files) by_dos_name.emplace(file.dos_name, &file);
  // The list itself and DESCRIPT.ION are files of the area too (the door
  // lists them when the list names them), though never added as new ones.
  const auto own_file = [&contents](std::string_view name) {
    for (const auto& own : {contents.files_bbs_name, contents.descript_ion_name}) {
      if (own && machine::dos_names_equal(name, *own)) return true;
    }
    return false;
  };
  // Answers with a file's DOS name, or nullopt when the snapshot has none such. The name is
  // upper-cased before the search, so "readme.txt" in an old list finds README.TXT.
  const ListedName find = [&](std::string_view name) -> std::optional<std::string> {
    if (own_file(name)) return door::UpperCaseAscii(name);
    const auto at = by_dos_name.find(door::UpperCaseAscii(name));
    if (at == by_dos_name.end()) return std::nullopt;
    return at->first;
  };

  std::optional<timespec> list_time;
  std::string old_text;
  if (contents.files_bbs_name) {
    const fs::path list = directory / *contents.files_bbs_name;
    if (const auto info = Stat(list)) list_time = info->st_mtim;
    old_text = ReadWhole(list);
  }
  // An imported list is written at once, whatever the times say.
  const bool importing = options.import_pcboard && HasPcboardLines(old_text);
  if (importing) old_text = PcboardToRemoteAccess(old_text);
  const KeptList kept = KeepSysopList(old_text, find, options.prune);
  // With no list at all, an existing DESCRIPT.ION counts as newer. It needs this test of its own
  // because ReadDirectory leaves it out of contents.files.
  const bool descript_ion_newer =
      contents.descript_ion_name && (!list_time || Newer(contents.descript_ion_mtime, *list_time));
  // The directory's time shows files added, removed or renamed; the files' own times show contents
  // changed in place, which leave the directory's time alone. With list and directory both at 200
  // and the files at 150 the list is current; a file rewritten at 210 makes it stale.
  const bool list_current =
      list_time && !Newer(directory_info->st_mtim, *list_time) && !descript_ion_newer &&
      std::none_of(contents.files.begin(), contents.files.end(),
                   [&](const HostFile& file) { return Newer(file.mtime, *list_time); });
  // The result stays kUnchanged, its default, and the collected warnings are dropped. The old list
  // was still parsed above because its number of entries is reported here.
  if (list_current && !importing) {
    update.files = kept.listed.size();
    return update;
  }
  update.warnings = std::move(warnings);

  std::map<std::string, std::string> descript_ion;
  if (contents.descript_ion_name) {
    descript_ion = ParseDescriptIon(ReadWhole(directory / *contents.descript_ion_name));
  }
  std::vector<ListedFile> added;
  for (const HostFile& file : contents.files) {
    if (kept.listed.contains(file.dos_name)) continue;
    // Each unlisted file is tried as an archive, whatever its extension. Without a text, or with
    // one of blanks alone, no lines come back and DESCRIPT.ION gets its turn.
    const DizResult diz = ReadFileIdDiz(directory / file.host_name);
    if (!diz.stopped.empty()) update.warnings.push_back(file.host_name + ": " + diz.stopped);
    ListedFile listed_file{file.dos_name, DizLines(diz.text.value_or(""))};
    if (listed_file.lines.empty()) {
      // Looked up by the name on the host and not the DOS name, upper-cased like the keys of
      // ParseDescriptIon.
      if (const auto described = descript_ion.find(door::UpperCaseAscii(file.host_name));
          described != descript_ion.end()) {
        listed_file.lines = {described->second};
      }
    }
    // A file the caller sees by a short name: its description says its name.
    if (machine::looks_mangled(file.dos_name) && file.host_name != file.dos_name) {
      const std::string real_name = StoredText(WithoutControlBytes(file.host_name));
      if (listed_file.lines.empty()) {
        listed_file.lines.push_back(real_name);
      } else {
        // A host name "long file name.zip" with the first line "Tools" gives "long file name.zip
        // Tools"; without any description the name alone is the description.
        listed_file.lines.front().insert(0, real_name + " ");
      }
    }
    added.push_back(std::move(listed_file));
  }
  // An existing list keeps its spelling, so "files.bbs" is replaced and no second FILES.BBS
  // appears beside it.
  const fs::path list = directory / contents.files_bbs_name.value_or(std::string(kFilesBbs));
  machine::replace_file(list, WithEntriesAdded(kept.text, FilesBbsText(added)));
  // The rename has just changed the directory's time: the list takes it on.
  if (const auto info = Stat(directory)) {
    // The access time comes first and the modification time second, as utimensat expects. The
    // directory is asked again because directory_info dates from before the rename.
    const timespec times[2] = {info->st_atim, info->st_mtim};
    // The list is already in place at this point, so a failure is only a warning and the result is
    // still kWritten.
    if (utimensat(AT_FDCWD, list.c_str(), times, 0) != 0) {
      update.warnings.push_back("cannot set the time of " + list.string() +
                                ": the next run redoes this area");
    }
  }
  update.result = AreaResult::kWritten;
  update.files = kept.listed.size() + added.size();
  return update;
}

}  // namespace areas_tool
