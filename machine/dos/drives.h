#pragma once
// The drive table: DOS drive letters mapped to host directories, like an
// emulator's `mount`. Read once from QUIV_DRIVE_C .. QUIV_DRIVE_Z.

#include <array>
#include <filesystem>
#include <optional>

namespace machine {

class DriveTable {
 public:
  // Unmapped letters stay unmapped; a value naming no directory is an error
  // (throws std::invalid_argument with a message for the sysop).
  static DriveTable from_environment();

  void map(char letter, std::filesystem::path host_directory);
  std::optional<std::filesystem::path> host_directory(char letter) const;

 private:
  std::array<std::optional<std::filesystem::path>, 26> drives_;
};

}  // namespace machine
