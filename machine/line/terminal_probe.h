#pragma once
// Whether the caller's terminal is UTF-8, found out as BBS packages do: a
// cursor position report before and after one two-byte UTF-8 character. A
// UTF-8 terminal moves one column, a code page 437 one two; one that does not
// answer is taken as code page 437.

#include <optional>
#include <string>
#include <string_view>

namespace machine {

// Sent once, before the first screen; the erase puts the line back blank.
inline constexpr std::string_view kProbeBytes = "\r\x1b[6n\xC3\xA9\x1b[6n";
inline constexpr std::string_view kProbeEraseBytes = "\r\x1b[K";

// The caller's bytes while the probe waits: the two reports are taken out,
// everything else (keys typed meanwhile) is kept for the door.
class ProbeAnswers {
 public:
  void take(std::string_view bytes);
  bool complete() const { return columns_found_ == 2; }
  // True for UTF-8, false for code page 437, nullopt while incomplete.
  std::optional<bool> utf8() const;
  const std::string& other_bytes() const { return other_; }

 private:
  void end_report();

  std::string pending_;  // an unfinished ESC [ row ; col R
  std::string other_;
  long columns_[2] = {0, 0};
  int columns_found_ = 0;
};

}  // namespace machine
