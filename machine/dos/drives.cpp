/*
 * Keeps one optional host path for each of 26 drive letters. Environment variables fill the table
 * through the same mapping step that callers can use directly, so paths from either source are
 * stored absolute and normalized. Mapping and lookup share one letter-to-slot conversion, but a
 * bad letter throws when mapping and yields nothing when looking up.
 */
#include "machine/dos/drives.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace machine {
namespace {

std::optional<std::size_t> drive_index(char letter) {
  // 'c' and 'C' both give index 2; the cast to unsigned char keeps toupper defined for negative
  // chars.
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (upper < 'A' || upper > 'Z') return std::nullopt;
  return static_cast<std::size_t>(upper - 'A');
}

}  // namespace

DriveTable DriveTable::from_environment() {
  DriveTable table;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string variable = std::string("QUIV_DRIVE_") + letter;
    const char* value = std::getenv(variable.c_str());
    // An empty value unmaps the drive, as if it were not set.
    if (value == nullptr || *value == '\0') continue;
    // The error_code overload keeps a failed check from throwing filesystem_error, so its reason
    // can join the message.
    std::error_code error;
    if (!std::filesystem::is_directory(value, error)) {
      throw std::invalid_argument(variable + "=" + value + ": not a directory" +
                                  (error ? " (" + error.message() + ")" : std::string()));
    }
    table.map(letter, value);
  }
  return table;
}

void DriveTable::map(char letter, std::filesystem::path host_directory) {
  const std::optional<std::size_t> index = drive_index(letter);
  if (!index) throw std::invalid_argument(std::string("not a drive letter: ") + letter);
  // Absolute, so that the drive stays where it was when the directory changes.
  std::filesystem::path directory = std::filesystem::absolute(host_directory).lexically_normal();
  // "/srv/c/" becomes "/srv/c", while the root "/" has no relative path and stays.
  if (directory.has_relative_path() && !directory.has_filename()) {
    directory = directory.parent_path();  // no trailing separator
  }
  drives_[*index] = std::move(directory);
}

std::optional<std::filesystem::path> DriveTable::host_directory(char letter) const {
  const std::optional<std::size_t> index = drive_index(letter);
  if (!index) return std::nullopt;
  return drives_[*index];
}

}  // namespace machine
