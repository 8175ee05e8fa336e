/*
 * Finds the installed reader page and copies it into the work directory under the name it has in
 * the packet. Either failure is reported and yields nullopt, so packing carries on without the
 * page.
 */
#include "packet/reader_page.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "door/work_directory.h"
#include "machine/dos/program.h"
#include "machine/host/installed_file.h"

namespace packet {

std::optional<std::string> StageReaderPage(door::DoorState& state) {
  const std::filesystem::path program = machine::program_path();
  const auto page = machine::host::FindInstalledFile(program, "quivread", "quivread.html");
  if (!page) {
    std::cerr << "quivdoor: READER_PAGE=yes, but quivread.html is not installed (looked at "
              << machine::host::CandidatesText(
                     machine::host::InstalledFileCandidates(program, "quivread", "quivread.html"))
              << "); the packet goes without it\n";
    return std::nullopt;
  }
  const std::filesystem::path copy =
      state.machine.dos().host_path(door::WorkPath(state, kReaderPageName));
  std::error_code error;
  // An earlier copy of the same name is replaced. Passing error makes a failed copy come back as a
  // code instead of a filesystem exception that would end the packing.
  std::filesystem::copy_file(*page, copy, std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    std::cerr << "quivdoor: READER_PAGE=yes, but " << page->string()
              << " cannot be copied: " << error.message() << "; the packet goes without it\n";
    return std::nullopt;
  }
  return copy.string();
}

}  // namespace packet
