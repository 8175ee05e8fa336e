#include "packet/fbbs_list.h"

#include <algorithm>

namespace packet {

namespace {

constexpr std::size_t kNameColumns = 12;
constexpr std::size_t kDescriptionStart = 13;  // column 14
constexpr std::size_t kLookedAt = 94;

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
  return !line.empty() && (line[0] == ' ' || line[0] == '+');
}

FbbsFileLine ParseFbbsFileLine(std::string_view line) {
  FbbsFileLine parsed;
  ParseFbbsFileLine(line, parsed);
  return parsed;
}

void ParseFbbsFileLine(std::string_view line, FbbsFileLine& parsed) {
  const std::string_view looked_at = line.substr(0, kLookedAt);
  spaced_and_trimmed(looked_at.substr(0, kNameColumns), parsed.name);
  if (looked_at.size() > kDescriptionStart) {
    spaced_and_trimmed(looked_at.substr(kDescriptionStart), parsed.description);
  } else {
    parsed.description.clear();
  }
}

std::string FbbsContinuationText(std::string_view line) {
  std::string text;
  FbbsContinuationText(line, text);
  return text;
}

void FbbsContinuationText(std::string_view line, std::string& text) {
  const std::size_t plus = line.find('+');
  const std::string_view after = plus == std::string_view::npos ? line : line.substr(plus + 1);
  // Trailing spaces go first: a trailing TAB stays, as a space.
  text.assign(trim_trailing_spaces(after));
  tabs_to_spaces(text);
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/:*?") == std::string_view::npos;
}

void ReadFbbsList(const FbbsListSource& source, const FbbsTake& take) {
  // Two line buffers, the current and the one held back, and the entry's
  // lines: all reused from entry to entry.
  std::string line;
  std::string held;
  bool holding = false;
  bool at_end = false;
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
  std::vector<std::string> lines;
  for (;;) {
    if (holding) {
      line.swap(held);
      holding = false;
    } else if (!next(line)) {
      return;
    }
    if (IsFbbsContinuationLine(line)) continue;

    ParseFbbsFileLine(line, parsed);
    const std::optional<FoundFile> found = source.find(parsed.name);
    if (!found || !source.in_window(found->date)) continue;

    std::size_t count = 1;
    if (lines.empty()) lines.emplace_back();
    lines[0].swap(parsed.description);
    while (next(held)) {
      if (!IsFbbsContinuationLine(held)) {
        holding = true;
        break;
      }
      if (count == lines.size()) lines.emplace_back();
      FbbsContinuationText(held, lines[count++]);
    }
    take(*found, std::span<const std::string>(lines.data(), count));
  }
}

void ReadFbbsList(const FbbsListSource& source, const std::function<void(FbbsEntry&&)>& take) {
  ReadFbbsList(source, [&take](const FoundFile& file, std::span<const std::string> lines) {
    take({file, {lines.begin(), lines.end()}});
  });
}

}  // namespace packet
