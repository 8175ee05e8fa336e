#pragma once
// The files of one area's directory as FileExists finds them with its mask
// (hidden and system: every regular file with a DOS name matches), for a
// scan that looks up every name of a list: the directory is resolved and
// opened once, and a name costs one host lookup relative to it.

#include <optional>
#include <string_view>

#include "machine/dos/files.h"
#include "packet/fbbs_list.h"

namespace packet {

class AreaDirectory {
 public:
  AreaDirectory(const machine::Dos& dos, std::string_view dos_directory);

  // The file's name as DOS reports it, its size and date; nullopt when it is
  // not there or the name is no plain file name (IsPlainFileName).
  std::optional<FoundFile> find(std::string_view name) const { return find_with(dos_, name); }
  // The same through another Dos of the machine (one per thread): the open
  // directory is shared, any listing read is that Dos's.
  std::optional<FoundFile> find_with(const machine::Dos& dos, std::string_view name) const;

 private:
  const machine::Dos& dos_;
  std::optional<machine::OpenDirectory> host_;  // nullopt: no such directory
};

}  // namespace packet
