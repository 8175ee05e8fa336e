#include "door/dos_helpers.h"

namespace door {
namespace {

// Find-first's mask: normal, hidden and system files.
constexpr std::uint8_t kFileExistsMask = machine::kAttrHidden | machine::kAttrSystem;

}  // namespace

bool FileExists(DoorState& state, std::string_view path) {
  return FileExists(state.machine.dos(), path, state.find_data);
}

bool FileExists(const machine::Dos& dos, std::string_view path, machine::FindData& block) {
  return dos.find_first(path, kFileExistsMask, block) == machine::DosErrorCode::kNone;
}

void DeleteFile(DoorState& state, std::string_view path) {
  try {
    state.machine.dos().delete_file(path);
  } catch (const machine::DosFailure&) {
    // A file that cannot be deleted is left as it is.
  }
}

}  // namespace door
