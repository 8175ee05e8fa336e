#include "packet/fbbs_list.h"

#include <algorithm>

namespace packet {

namespace {

constexpr std::size_t kNameColumns = 12;
constexpr std::size_t kDescriptionStart = 13;  // column 14
constexpr std::size_t kLookedAt = 94;

std::string trim_trailing_spaces(std::string text) {
  const std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace

std::string TabsToSpaces(std::string_view text) {
  std::string result(text);
  std::replace(result.begin(), result.end(), '\t', ' ');
  return result;
}

bool IsFbbsContinuationLine(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '+');
}

FbbsFileLine ParseFbbsFileLine(std::string_view line) {
  const std::string looked_at = TabsToSpaces(line.substr(0, kLookedAt));
  FbbsFileLine parsed;
  parsed.name = trim_trailing_spaces(looked_at.substr(0, kNameColumns));
  if (looked_at.size() > kDescriptionStart) {
    parsed.description = trim_trailing_spaces(looked_at.substr(kDescriptionStart));
  }
  return parsed;
}

std::string FbbsContinuationText(std::string_view line) {
  const std::size_t plus = line.find('+');
  const std::string_view text = plus == std::string_view::npos ? line : line.substr(plus + 1);
  return TabsToSpaces(trim_trailing_spaces(std::string(text)));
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
