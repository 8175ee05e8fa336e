/*
 * Resolves a DOS directory once and then answers name lookups relative to it. The constructor
 * leaves host_ empty unless the path resolves without error to an existing directory, and
 * find_with then returns nullopt for every name. Otherwise a name must pass the plain-name check,
 * one host lookup and a regular-file check before its size and date are packed.
 */
#include "packet/area_directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "machine/dos/path.h"
#include "machine/host/clock.h"

namespace packet {

AreaDirectory::AreaDirectory(const machine::Dos& dos, std::string_view dos_directory) : dos_(dos) {
  const machine::Resolution resolution = dos.paths().resolve(dos_directory);
  if (resolution.error == machine::DosErrorCode::kNone && resolution.exists &&
      resolution.is_directory) {
    host_.emplace(resolution.host);
  }
}

std::optional<FoundFile> AreaDirectory::find_with(const machine::Dos& dos,
                                                  std::string_view name) const {
  name = name.substr(0, name.find('\0'));  // DOS reads a name up to a NUL
  if (!host_ || !IsPlainFileName(name) || name.starts_with('.')) return std::nullopt;
  const machine::DirectoryEntry entry = dos.lookup_in(*host_, name);
  if (entry.error != machine::DosErrorCode::kNone || !entry.found || !S_ISREG(entry.info.st_mode)) {
    return std::nullopt;
  }
  // A long name found by itself is no name DOS could have listed.
  std::optional<std::string> dos_name =
      entry.dos_name.empty() ? machine::dos_short_name(entry.name) : entry.dos_name;
  if (!dos_name) return std::nullopt;
  constexpr std::uint64_t kLargestSize = std::numeric_limits<std::uint32_t>::max();
  // A negative length counts as 0, and the cap below keeps a 5 GiB file at 4294967295 instead of
  // wrapping to 1 GiB.
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(entry.info.st_size, 0));
  return FoundFile{std::move(*dos_name), static_cast<std::uint32_t>(std::min(size, kLargestSize)),
                   machine::pack_dos_stamp(entry.info.st_mtime).date};
}

}  // namespace packet
