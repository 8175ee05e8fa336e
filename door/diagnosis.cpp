#include "door/diagnosis.h"

#include <filesystem>
#include <system_error>

namespace door {
namespace {

// A relative host path means nothing to a sysop reading a log the next morning.
std::string AbsoluteHost(const std::string& host) {
  if (host.empty()) return host;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(host, error);
  return error ? host : absolute.lexically_normal().string();
}

std::string Describe(std::string_view dos_path, const std::string& host, std::string_view cause) {
  const machine::FilePaths paths{std::string(dos_path), AbsoluteHost(host)};
  return paths.describe() + ": " + std::string(cause);
}

}  // namespace

std::string FailureWords(const std::exception& failure) {
  if (const auto* dos = dynamic_cast<const machine::DosFailure*>(&failure)) {
    if (!dos->file().dos.empty()) return Describe(dos->file().dos, dos->file().host, dos->cause());
  }
  return failure.what();
}

std::string FileProblem(const machine::Dos& dos, std::string_view dos_path, std::string_view cause) {
  return Describe(dos_path, dos.paths().resolve(dos_path).host.string(), cause);
}

std::string MissingFileProblem(const machine::Dos& dos, std::string_view dos_path) {
  const machine::Resolution resolution = dos.paths().resolve(dos_path);
  std::string cause;
  if (resolution.error != machine::DosErrorCode::kNone) {
    cause = machine::cause_of_dos_error(resolution.error);
  } else if (resolution.is_directory) {
    cause = "a directory, not a file";
  } else if (resolution.exists) {
    cause = "not a regular file";
  } else {
    cause = machine::cause_of_dos_error(machine::DosErrorCode::kFileNotFound);
  }
  return Describe(dos_path, resolution.host.string(), cause);
}

std::string ErrorDiagnosis(int error_number, std::string_view words) {
  return std::string(kDiagnosisPrefix) + "error " + std::to_string(error_number) + ": " +
         std::string(words);
}

std::string ErrorLogEvent(int error_number, std::string_view words) {
  return " Error " + std::to_string(error_number) + ": " + std::string(words);
}

}  // namespace door
