#include "door/config.h"

#include <array>
#include <optional>
#include <string>

#include "door/diagnosis.h"
#include "door/exits.h"
#include "door/text.h"
#include "machine/dos/program.h"

namespace door {
namespace {

struct ConfigKey {
  std::string_view key;
  std::string DoorConfig::*value;
};

constexpr std::array<ConfigKey, 12> kConfigKeys{{
    {"RA_DIR=", &DoorConfig::ra_dir},
    {"QUIV_DIR=", &DoorConfig::quiv_dir},
    {"TAG_DIR=", &DoorConfig::tag_dir},
    {"METHOD=", &DoorConfig::method},
    {"COMP_UTIL=", &DoorConfig::comp_util},
    {"DL_COM=", &DoorConfig::dl_com},
    {"UL_COM=", &DoorConfig::ul_com},
    {"BBS_NAME=", &DoorConfig::bbs_name},
    {"SEND_TAGGED=", &DoorConfig::send_tagged},
    {"READER_PAGE=", &DoorConfig::reader_page},
    {"UL_LIMIT_KB=", &DoorConfig::ul_limit_kb},
    {"TIME_LIMIT=", &DoorConfig::time_limit},
}};

// UL_LIMIT_KB='s value, when it is one.
std::optional<std::uint64_t> UploadLimitKb(std::string_view text) {
  if (text.empty() || text.size() > 10 ||
      text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::uint64_t kb = std::stoull(std::string(text));
  if (kb < 1 || kb > kLargestUploadLimitKb) return std::nullopt;
  return kb;
}

constexpr std::size_t kShortestProgramDirectory = 4;
// Find-first's mask for normal, hidden and system files.
constexpr std::uint8_t kFileMask = machine::kAttrHidden | machine::kAttrSystem;

bool HoldsConfig(const machine::Dos& dos, const std::string& path) {
  machine::FindData probe;
  return dos.find_first(path, kFileMask, probe) == machine::DosErrorCode::kNone &&
         probe.size() > 0;
}

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The first place that holds a non-empty QUIV.CFG; none found fails with
// what each place holds, so the sysop sees every one that was tried.
std::string ChosenConfigPath(const machine::Dos& dos) {
  const std::vector<std::string> candidates = ConfigCandidates(machine::program_path());
  std::string places;
  for (const std::string& candidate : candidates) {
    if (HoldsConfig(dos, candidate)) return candidate;
    if (!places.empty()) places += "; ";
    machine::FindData probe;
    places += dos.find_first(candidate, kFileMask, probe) == machine::DosErrorCode::kNone
                  ? FileProblem(dos, candidate, "empty")
                  : MissingFileProblem(dos, candidate);
  }
  throw machine::DosFailure(machine::DoorErrorNumber::kFileNotFound,
                            "no QUIV.CFG to read: " + places);
}

}  // namespace

std::vector<std::string> ConfigCandidates(std::string_view program_path) {
  std::vector<std::string> candidates{std::string(kConfigFileName)};
  std::string directory(program_path);
  const std::size_t separator = directory.find_last_of("\\/");
  if (separator != std::string::npos) directory.resize(separator + 1);
  if (directory.size() >= kShortestProgramDirectory) {
    candidates.push_back(directory + std::string(kConfigFileName));
  }
  candidates.emplace_back(kSystemConfigPath);
  return candidates;
}

std::optional<std::string> UnknownSettingWarning(std::string_view line) {
  std::size_t at = line.find_first_not_of(' ');
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t name_start = at;
  while (at < line.size() && IsNameCharacter(line[at])) ++at;
  const std::string_view name = line.substr(name_start, at - name_start);
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return std::nullopt;
  const std::size_t equals = line.find_first_not_of(' ', at);
  if (equals == std::string_view::npos || line[equals] != '=') return std::nullopt;
  for (const ConfigKey& entry : kConfigKeys) {
    if (line.starts_with(entry.key)) return std::nullopt;
  }
  const std::string meant = UpperCaseAscii(std::string(name)) + "=";
  for (const ConfigKey& entry : kConfigKeys) {
    if (entry.key == meant) {
      return "\"" + std::string(line) + "\" is read as a comment: write " + meant +
             " in column 1, in capitals, with no blank before \"=\"";
    }
  }
  return "\"" + std::string(line) + "\" is read as a comment: " + std::string(name) +
         "= is no key of the door's";
}

void ApplyConfigLine(DoorConfig& config, std::string_view line) {
  for (const ConfigKey& entry : kConfigKeys) {
    if (line.starts_with(entry.key)) {
      config.*entry.value = TrimTrailingBlanks(line.substr(entry.key.size()));
      return;
    }
  }
}

DoorConfig ParseConfig(const std::vector<std::string>& lines) {
  DoorConfig config;
  for (const std::string& line : lines) ApplyConfigLine(config, line);
  return config;
}

bool ConfigIsValid(const DoorConfig& config) { return ConfigProblem(config).empty(); }

std::string ConfigProblem(const DoorConfig& config) {
  if (config.method.empty()) return "METHOD= is missing or empty; it must be FBBS or FDB";
  if (config.method != "FBBS" && config.method != "FDB") {
    return "METHOD= is \"" + config.method + "\", not FBBS or FDB";
  }
  if (config.quiv_dir.empty()) return "QUIV_DIR= is missing or empty";
  if (config.tag_dir.empty() && config.method == "FBBS") {
    return "TAG_DIR= is missing or empty, which METHOD=FBBS needs";
  }
  if (config.dl_com.empty()) return "DL_COM= is missing or empty";
  if (config.comp_util.empty()) return "COMP_UTIL= is missing or empty";
  if (!config.ul_limit_kb.empty() && !UploadLimitKb(config.ul_limit_kb)) {
    return "UL_LIMIT_KB= is \"" + config.ul_limit_kb +
           "\", not a whole number of kilobytes from 1 to " + std::to_string(kLargestUploadLimitKb);
  }
  const std::string time_limit = UpperCaseAscii(config.time_limit);
  if (!time_limit.empty() && time_limit != "YES" && time_limit != "NO") {
    return "TIME_LIMIT= is \"" + config.time_limit + "\", not yes or no";
  }
  return {};
}

std::uint64_t UploadLimitBytes(const DoorConfig& config) {
  return UploadLimitKb(config.ul_limit_kb).value_or(kDefaultUploadLimitKb) * 1024;
}

bool KeepsCallerTime(const DoorConfig& config) {
  return UpperCaseAscii(config.time_limit) != "NO";
}

bool SendsTaggedFiles(const DoorConfig& config) {
  return UpperCaseAscii(config.send_tagged) == "YES";
}

bool PacksReaderPage(const DoorConfig& config) {
  return UpperCaseAscii(config.reader_page) == "YES";
}

void AddDirectorySeparators(DoorConfig& config) {
  config.ra_dir = WithTrailingBackslash(config.ra_dir);
  config.quiv_dir = WithTrailingBackslash(config.quiv_dir);
  config.tag_dir = WithTrailingBackslash(config.tag_dir);
}

void ReadConfig(DoorState& state) {
  machine::Dos& dos = state.machine.dos();
  const std::string path = ChosenConfigPath(dos);
  machine::TextReader reader = dos.open_text_read(path);
  DoorConfig config;
  int line_number = 0;
  const auto apply = [&](const std::string& line) {
    ++line_number;
    ApplyConfigLine(config, line);
    if (const std::optional<std::string> warning = UnknownSettingWarning(line)) {
      state.machine.console().report_cause(
          std::string(kDiagnosisPrefix) +
          FileProblem(dos, path, "line " + std::to_string(line_number) + ": " + *warning));
    }
  };
  // A file without a single line is a read past its end.
  apply(reader.read_line_or_fail());
  while (const std::optional<std::string> line = reader.read_line()) apply(*line);
  if (const std::string problem = ConfigProblem(config); !problem.empty()) {
    throw StartupStop{std::string(kConfigErrorMessage), /*beep=*/false, /*pause=*/true,
                      FileProblem(dos, path, problem)};
  }
  AddDirectorySeparators(config);
  state.config = std::move(config);
}

}  // namespace door
