/*
 * Reads, writes and applies the line speed, held throughout as a double in kbit/s. A speed loaded
 * from the settings file goes through ParseSpeed, the same check as typed text, so a damaged
 * setting falls back to the default. SpeedText and DownloadTime only format.
 */
#include "quivread/line_speed.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "reader/state_file.h"

namespace quivread {
namespace {

constexpr double kMinKbits = 0.3, kMaxKbits = 10'000'000;

}  // namespace

std::filesystem::path SettingsFilePath(const std::filesystem::path& state_file) {
  return state_file.parent_path() / "settings";
}

double LoadLineSpeed(const std::filesystem::path& settings_file) {
  const auto rest = reader::FindStateLine(settings_file, "speed");
  if (!rest) return kDefaultSpeedKbits;
  const auto start = rest->find_first_not_of(' ');
  // After blanks alone start is npos, and substr would throw on it, so that case is kept apart.
  return ParseSpeed(start == std::string::npos ? "" : rest->substr(start)).value_or(kDefaultSpeedKbits);
}

void SaveLineSpeed(const std::filesystem::path& settings_file, double kbits) {
  char text[32];
  // The leading blank sets the value off from the name, and LoadLineSpeed skips it. %g keeps six
  // significant digits.
  std::snprintf(text, sizeof text, " %g", kbits);
  reader::PutStateLine(settings_file, "speed", text);
}

std::optional<double> ParseSpeed(std::string_view text) {
  double factor = 1;
  bool explicit_k = false;
  if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) {
    factor = 1000;
    text.remove_suffix(1);
  } else if (!text.empty() && (text.back() == 'k' || text.back() == 'K')) {
    explicit_k = true;
    text.remove_suffix(1);
  }
  // With only digits and dots let through, strtod sees no sign, exponent, hex number or "inf".
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  const std::string number(text);
  char* end = nullptr;
  double value = std::strtod(number.c_str(), &end) * factor;
  // Modems are named in bit/s (2400, 14400): a plain number that large is.
  if (factor == 1 && !explicit_k && value >= 300) value /= 1000;
  // A second dot, as in "1.2.3", stops strtod early and is refused here.
  if (end != number.c_str() + number.size() || !(value >= kMinKbits && value <= kMaxKbits)) return std::nullopt;
  return value;
}

std::string SpeedText(double kbits) {
  char text[32];
  if (kbits >= 1000) {
    std::snprintf(text, sizeof text, "%gM", kbits / 1000);
  } else {
    std::snprintf(text, sizeof text, "%gk", kbits);
  }
  return text;
}

std::string DownloadTime(std::uint64_t bytes, double kbits) {
  // Rounded up, so a started second counts: 1,000 bytes at 33.6 are 10,000 bits, 0.3 s, shown as
  // "0:01". kbits must be above zero.
  const auto seconds = static_cast<std::uint64_t>(std::ceil(static_cast<double>(bytes) * 10 / (kbits * 1000)));
  char text[48];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  }
  return text;
}

}  // namespace quivread
