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
std::string spaced_and_trimmed(std::string_view text) {
  std::string result(text);
  tabs_to_spaces(result);
  result.resize(trim_trailing_spaces(result).size());
  return result;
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
  const std::string_view looked_at = line.substr(0, kLookedAt);
  FbbsFileLine parsed;
  parsed.name = spaced_and_trimmed(looked_at.substr(0, kNameColumns));
  if (looked_at.size() > kDescriptionStart) {
    parsed.description = spaced_and_trimmed(looked_at.substr(kDescriptionStart));
  }
  return parsed;
}

std::string FbbsContinuationText(std::string_view line) {
  const std::size_t plus = line.find('+');
  const std::string_view text = plus == std::string_view::npos ? line : line.substr(plus + 1);
  // Trailing spaces go first: a trailing TAB stays, as a space.
  std::string result(trim_trailing_spaces(text));
  tabs_to_spaces(result);
  return result;
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/:*?") == std::string_view::npos;
}

void ReadFbbsList(const FbbsListSource& source, const std::function<void(FbbsEntry&&)>& take) {
  std::optional<std::string> held;
  bool at_end = false;
  auto next = [&]() -> std::optional<std::string> {
    if (at_end) return std::nullopt;
    std::optional<std::string> line = source.next_line();
    at_end = !line;
    return line;
  };
  for (;;) {
    std::optional<std::string> line = held ? std::move(held) : next();
    held.reset();
    if (!line) return;
    if (IsFbbsContinuationLine(*line)) continue;

    FbbsFileLine parsed = ParseFbbsFileLine(*line);
    std::optional<FoundFile> found = source.find(parsed.name);
    if (!found || !source.in_window(found->date)) continue;

    FbbsEntry entry{std::move(*found), {std::move(parsed.description)}};
    while ((line = next())) {
      if (!IsFbbsContinuationLine(*line)) {
        held = std::move(line);
        break;
      }
      entry.lines.push_back(FbbsContinuationText(*line));
    }
    take(std::move(entry));
  }
}

}  // namespace packet
