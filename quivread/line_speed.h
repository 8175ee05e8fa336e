#pragma once
// The caller's line speed, for the time the tagged files take to download:
// 33.6 kbit/s unless the caller sets another, kept between runs in
// $XDG_STATE_HOME/quivread/settings ("speed 33.6").

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quivread {

inline constexpr double kDefaultSpeedKbits = 33.6;

std::filesystem::path SettingsFilePath(const std::filesystem::path& state_file);
double LoadLineSpeed(const std::filesystem::path& settings_file);
// Throws std::runtime_error.
void SaveLineSpeed(const std::filesystem::path& settings_file, double kbits);

// "33.6" or "33.6k" (kbit/s), "2400" (a plain number from 300 up: bit/s, as
// modems are named), "1.5M" (Mbit/s), as kbit/s; nullopt for anything else
// or a speed no line has.
std::optional<double> ParseSpeed(std::string_view text);
// "33.6k", "115.2k", "10M".
std::string SpeedText(double kbits);
// The download time of `bytes` at `kbits`, ten bits a byte as on a serial
// line: "0:42", "12:05", "1:02:03".
std::string DownloadTime(std::uint64_t bytes, double kbits);

}  // namespace quivread
