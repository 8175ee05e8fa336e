/*
 * Reads a file list and hands on each entry whose file is found and new enough, with its
 * description wrapped into lines. ReadFbbsList has ParseFbbsFileLine split a file line by columns,
 * lets the source's find and in_window decide, and then has WrapDescription add the description
 * and every continuation line to one reused vector. The first line that is no continuation ends
 * the entry and is held back for the next round. The continuation lines of a refused entry are
 * skipped.
 */
#include "packet/fbbs_list.h"

#include <algorithm>

namespace packet {

namespace {

constexpr std::size_t kNameColumns = 12;
constexpr std::size_t kSeparator = 12;         // column 13
constexpr std::size_t kDescriptionStart = 13;  // column 14

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_trailing_spaces(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

void tabs_to_spaces(std::string& text) {
  std::replace(text.begin(), text.end(), '\t', ' ');
}

// TABs become spaces, then trailing spaces go: a trailing TAB goes with them.
void spaced_and_trimmed(std::string_view text, std::string& result) {
  result.assign(text);
  tabs_to_spaces(result);
  result.resize(trim_trailing_spaces(result).size());
}

}  // namespace

std::string TabsToSpaces(std::string_view text) {
  std::string result(text);
  tabs_to_spaces(result);
  return result;
}

bool IsFbbsContinuationLine(std::string_view line) {
  // Only column 1 counts, so a line starting with a TAB is a file line, and so is an empty one.
  return !line.empty() && (line[0] == ' ' || line[0] == '+');
}

FbbsFileLine ParseFbbsFileLine(std::string_view line) {
  FbbsFileLine parsed;
  ParseFbbsFileLine(line, parsed);
  return parsed;
}

void ParseFbbsFileLine(std::string_view line, FbbsFileLine& parsed) {
  spaced_and_trimmed(line.substr(0, kNameColumns), parsed.name);
  // Column 13 is normally the separator, but text standing there belongs to the description:
  // "ABCDEFGH.ZIPGame" gives "Game".
  const std::size_t start =
      line.size() > kSeparator && !is_blank(line[kSeparator]) ? kSeparator : kDescriptionStart;
  if (line.size() > start) {
    spaced_and_trimmed(line.substr(start), parsed.description);
  } else {
    parsed.description.clear();
  }
  // The first word is the second guess at the name: "A.ZIP Game" has the name field "A.ZIP Game"
  // but the first word "A.ZIP".
  std::size_t word_end = 0;
  while (word_end < kNameColumns && word_end < line.size() && !is_blank(line[word_end])) {
    ++word_end;
  }
  parsed.first_word.assign(line.substr(0, word_end));
}

std::string FbbsFirstWordDescription(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && !is_blank(line[start])) ++start;
  while (start < line.size() && is_blank(line[start])) ++start;
  std::string text;
  spaced_and_trimmed(line.substr(start), text);
  return text;
}

std::string FbbsContinuationText(std::string_view line) {
  std::string text;
  FbbsContinuationText(line, text);
  return text;
}

void FbbsContinuationText(std::string_view line, std::string& text) {
  std::size_t first = 0;
  while (first < line.size() && is_blank(line[first])) ++first;
  // Blanks before a plus go with it, so "  + more" gives " more"; without a plus the leading
  // blanks stay.
  const bool marked = first < line.size() && line[first] == '+';
  const std::string_view after = marked ? line.substr(first + 1) : line;
  // Trailing spaces go first: a trailing TAB stays, as a space.
  text.assign(trim_trailing_spaces(after));
  tabs_to_spaces(text);
}

std::size_t WrapDescription(std::string& whole, std::vector<std::string>& lines, std::size_t count) {
  // Slots from count on may hold lines of an earlier entry, so count, not lines.size(), tells how
  // many are valid. It must not exceed lines.size() on entry.
  if (count == lines.size()) lines.emplace_back();
  if (whole.size() <= kDescriptionWidth) {
    // The swap leaves the slot's old text in whole; callers must refill it before reading it
    // again. An empty text still takes one line.
    lines[count++].swap(whole);
    return count;
  }
  auto put = [&](std::string_view piece) {
    if (count == lines.size()) lines.emplace_back();
    lines[count++].assign(piece);
  };
  std::string_view text = whole;
  while (text.size() > kDescriptionWidth) {
    // The last blank that leaves at most the width before it and some text.
    std::size_t cut = kDescriptionWidth;
    while (cut > 0 && !is_blank(text[cut])) --cut;
    // A cut of 0 means no blank to break at, so the text is split hard at the full width.
    std::string_view piece = text.substr(0, cut == 0 ? kDescriptionWidth : cut);
    piece = trim_trailing_spaces(piece);
    // With several leading blanks before a long word, the piece trims to nothing; taking the full
    // width avoids putting out an empty line.
    if (piece.empty()) piece = text.substr(0, kDescriptionWidth);
    put(piece);
    text.remove_prefix(piece.size());
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  }
  put(text);
  return count;
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/:*?") == std::string_view::npos;
}

std::optional<FbbsMatch> FindFbbsFile(const FbbsFileLine& line, const FbbsFind& find) {
  if (std::optional<FoundFile> file = find(line.name)) return FbbsMatch{std::move(*file), false};
  // A first word equal to the name has just failed, so a second lookup is spared.
  if (line.first_word.empty() || line.first_word == line.name) return std::nullopt;
  if (std::optional<FoundFile> file = find(line.first_word)) {
    return FbbsMatch{std::move(*file), true};
  }
  return std::nullopt;
}

void ReadFbbsList(const FbbsListSource& source, const FbbsTake& take) {
  // Two line buffers, the current and the one held back, and the entry's
  // lines: all reused from entry to entry.
  std::string line;
  std::string held;
  bool holding = false;
  bool at_end = false;
  // Once the source has ended it is not asked again. read_line is preferred when set, as it fills
  // the reused buffer; next_line is the fallback.
  auto next = [&](std::string& into) {
    if (at_end) return false;
    if (source.read_line) {
      at_end = !source.read_line(into);
    } else if (std::optional<std::string> line = source.next_line()) {
      into = std::move(*line);
    } else {
      at_end = true;
    }
    return !at_end;
  };
  FbbsFileLine parsed;
  std::string text;
  std::vector<std::string> lines;
  for (;;) {
    if (holding) {
      line.swap(held);
      holding = false;
    } else if (!next(line)) {
      return;
    }
    // Lines met here belong to a refused entry or stand before the first one, as a taken entry
    // reads its own below.
    if (IsFbbsContinuationLine(line)) continue;

    ParseFbbsFileLine(line, parsed);
    const std::optional<FbbsMatch> found = source.find(parsed);
    if (!found || !source.in_window(found->file.date)) continue;

    // The column split cut the description in the wrong place when only the first word matched, so
    // it is read again from behind that word.
    if (found->by_first_word) parsed.description = FbbsFirstWordDescription(line);
    std::size_t count = WrapDescription(parsed.description, lines, 0);
    // Must run until a file line or the end: the line that stops it is already read from the
    // source and would be lost without holding.
    while (next(held)) {
      if (!IsFbbsContinuationLine(held)) {
        holding = true;
        break;
      }
      FbbsContinuationText(held, text);
      count = WrapDescription(text, lines, count);
    }
    // The span points into buffers the next entry overwrites, so the receiver must copy what it
    // keeps.
    take(found->file, std::span<const std::string>(lines.data(), count));
  }
}

// Copies each entry's lines into an FbbsEntry of its own, for receivers that keep entries after
// the call.
void ReadFbbsList(const FbbsListSource& source, const std::function<void(FbbsEntry&&)>& take) {
  ReadFbbsList(source, [&take](const FoundFile& file, std::span<const std::string> lines) {
    take({file, {lines.begin(), lines.end()}});
  });
}

}  // namespace packet
