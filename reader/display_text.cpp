/*
 * Prepares CP437 description text for a terminal. SharedIndent measures the indent that
 * TrimmedIndents cuts, and the result is views into the caller's bytes. ColourRuns is the one
 * parser of escape sequences; WithoutEscapes joins the text of its runs. Ascii knows nothing of
 * sequences and turns an ESC into '.', so text holding them has to go through one of those two
 * first.
 */
#include "reader/display_text.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace reader {
namespace {

bool blank(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

// 80h..FFh as ASCII.
constexpr std::array<const char*, 128> kAscii = {
    "C", "u", "e", "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "A", "A",    // 80
    "E", "ae", "AE", "o", "o", "o", "u", "u", "y", "O", "U", "c", "L", "Y", "P", "f",  // 90
    "a", "i", "o", "u", "n", "N", "a", "o", "?", "-", "-", "1/2", "1/4", "!", "<<", ">>",  // A0
    "#", "#", "#", "|", "+", "+", "+", "+", "+", "+", "|", "+", "+", "+", "+", "+",    // B0
    "+", "+", "+", "+", "-", "+", "+", "+", "+", "+", "+", "+", "+", "=", "+", "+",    // C0
    "+", "+", "+", "+", "+", "+", "+", "+", "+", "+", "+", "#", "#", "#", "#", "#",    // D0
    "a", "ss", "G", "p", "S", "s", "u", "t", "F", "O", "O", "d", "oo", "f", "e", "n",  // E0
    "=", "+-", ">=", "<=", "|", "|", "/", "~", "o", ".", ".", "v", "n", "2", "#", " ",  // F0
};

}  // namespace

// Starts at npos so that the first line with text sets the minimum; npos left at the end means no
// continuation line had text, and the answer is 0. Continuation lines indented 4, blank and 6 give
// 4.
std::size_t SharedIndent(const std::vector<std::string_view>& lines) {
  std::size_t shared = std::string_view::npos;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (blank(lines[i])) continue;
    shared = std::min(shared, lines[i].find_first_not_of(' '));
  }
  return shared == std::string_view::npos ? 0 : shared;
}

std::vector<std::string_view> TrimmedIndents(const std::vector<std::string_view>& lines) {
  const std::size_t indent = SharedIndent(lines);
  std::vector<std::string_view> trimmed = lines;
  for (std::size_t i = 1; i < trimmed.size(); ++i) {
    // A blank line may be shorter than the indent, and remove_prefix past the end is undefined.
    trimmed[i].remove_prefix(std::min(indent, trimmed[i].size()));
  }
  return trimmed;
}

std::vector<ColourRun> ColourRuns(std::string_view text) {
  // There is one run from the start, so runs.back() is valid throughout and empty text gives one
  // empty run.
  std::vector<ColourRun> runs(1);
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\x1b') {
      runs.back().text += text[i++];
      continue;
    }
    if (i + 1 >= text.size() || text[i + 1] != '[') {
      i += std::min<std::size_t>(2, text.size() - i);  // ESC and what it announced
      continue;
    }
    // Parameters and intermediates are skipped together; the byte that stops the scan is taken as
    // the final one and dropped with the rest.
    std::size_t end = i + 2;
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
           static_cast<unsigned char>(text[end]) <= 0x3F) {
      ++end;
    }
    if (end >= text.size()) break;  // cut short: nothing of it shown
    if (text[end] == 'm') {
      // The codes change only what they name, so the next run starts from the current colours,
      // without the text.
      ColourRun next = runs.back();
      next.text.clear();
      const std::string params(text.substr(i + 2, end - i - 2));
      std::size_t at = 0;
      do {
        const std::size_t semicolon = params.find(';', at);
        const std::string field = params.substr(at, semicolon == std::string::npos ? std::string::npos : semicolon - at);
        // An empty field counts as 0, a reset, so ESC [ m clears the colours. A code not listed
        // below changes nothing.
        const int code = field.empty() ? 0 : std::atoi(field.c_str());
        if (code == 0) next = ColourRun{};
        else if (code == 1) next.bold = true;
        else if (code == 22) next.bold = false;
        else if (code >= 30 && code <= 37) next.foreground = code - 30;
        else if (code == 39) next.foreground = -1;
        else if (code >= 40 && code <= 47) next.background = code - 40;
        else if (code == 49) next.background = -1;
        // One past the size ends the loop. A position equal to the size still gets a turn, so "1;"
        // reads a last empty field and resets the bold it just set.
        at = semicolon == std::string::npos ? params.size() + 1 : semicolon + 1;
      } while (at <= params.size());
      // A run with no text yet is overwritten, so sequences in a row leave no empty runs between
      // them.
      if (runs.back().text.empty()) runs.back() = next; else runs.push_back(next);
    }
    i = end + 1;
  }
  if (runs.size() > 1 && runs.back().text.empty()) runs.pop_back();
  return runs;
}

std::string WithoutEscapes(std::string_view cp437) {
  if (cp437.find('\x1b') == std::string_view::npos) return std::string(cp437);
  std::string out;
  for (const ColourRun& run : ColourRuns(cp437)) out += run.text;
  return out;
}

std::string Ascii(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // An entry may be several characters ("1/2"), so the result can be longer than the input.
      out += kAscii[byte - 0x80];
    } else if (byte < 0x20 || byte == 0x7F) {
      out += '.';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace reader
