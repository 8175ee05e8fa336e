#pragma once
// The DOS attribute byte of a host file.
//
// Read-only comes from the permissions (the owner may not write), archive is
// set on every regular file. Hidden and system come from where the host keeps
// them: the FAT attributes on a vfat volume, else the "user.DOSATTRIB"
// extended attribute that Samba keeps (its text form "0x22" or its binary
// form). Hosts that record neither report neither.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace machine {

// The attribute bits of a "user.DOSATTRIB" value, or nullopt when it is
// neither form.
std::optional<std::uint32_t> parse_dos_attrib_xattr(std::span<const std::uint8_t> value);

class HostAttributes {
 public:
  // `info` is the file's stat (links followed); `path` its host path.
  std::uint8_t attributes_of(const std::string& path, const struct stat& info);

 private:
  bool on_fat_volume(const std::string& path, dev_t device);
  std::map<dev_t, bool> fat_devices_;  // volumes already asked
};

}  // namespace machine
