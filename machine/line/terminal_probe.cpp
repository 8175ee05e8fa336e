/*
 * Picks two cursor position reports out of the caller's bytes and compares their columns. take()
 * gathers a possible report in pending_, which outlives the call, so a report may arrive in
 * pieces; what proves to be something else moves to other_ in its old order.
 */
#include "machine/line/terminal_probe.h"

#include <cctype>

namespace machine {
namespace {

constexpr char kEsc = '\x1b';
// A report is at most ESC [ 65535 ; 65535 R; longer is no report.
constexpr std::size_t kLongestReport = 14;

}  // namespace

void ProbeAnswers::take(std::string_view bytes) {
  for (const char c : bytes) {
    if (pending_.empty()) {
      // Once both reports are in, no third is gathered, which keeps end_report() within columns_.
      if (c == kEsc && !complete()) {
        pending_ += c;
      } else {
        other_ += c;
      }
      continue;
    }
    pending_ += c;
    const bool opening = pending_.size() == 2;
    if (opening ? c == '[' : (std::isdigit(static_cast<unsigned char>(c)) || c == ';')) {
      if (pending_.size() > kLongestReport) {
        other_ += pending_;
        pending_.clear();
      }
      continue;
    }
    if (c == 'R' && !opening) {
      end_report();
    } else {
      other_ += pending_;  // some other sequence, a key's, say
    }
    pending_.clear();
  }
}

void ProbeAnswers::end_report() {
  const std::size_t semicolon = pending_.find(';');
  if (semicolon == std::string::npos) {
    other_ += pending_;
    return;
  }
  long column = 0;
  for (std::size_t i = semicolon + 1; i + 1 < pending_.size(); ++i) column = column * 10 + (pending_[i] - '0');
  columns_[columns_found_++] = column;
}

std::optional<bool> ProbeAnswers::utf8() const {
  if (!complete()) return std::nullopt;
  // Columns 1 and 2 mean UTF-8; 1 and 3 do not.
  return columns_[1] - columns_[0] == 1;
}

}  // namespace machine
