#pragma once
// Reading one area's FILES.BBS list, apart from the disk.
//
// A line is a continuation line when it begins with a space or "+", else a
// file line (an empty line too). A file line has the name in columns 1..12, a
// separator in 13 and its first description line from column 14; only its
// first 94 characters are looked at. A continuation line carries everything
// after its first "+" (or the whole line without one), leading spaces kept.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace packet {

// Every TAB becomes one space; the length stays.
std::string TabsToSpaces(std::string_view text);

bool IsFbbsContinuationLine(std::string_view line);

struct FbbsFileLine {
  std::string name;
  std::string description;
};
FbbsFileLine ParseFbbsFileLine(std::string_view line);
std::string FbbsContinuationText(std::string_view line);
// The same into strings whose memory is reused.
void ParseFbbsFileLine(std::string_view line, FbbsFileLine& parsed);
void FbbsContinuationText(std::string_view line, std::string& text);

// A listed name that can name a file of the area's own directory: not empty,
// no path separator or drive, no wildcard.
bool IsPlainFileName(std::string_view name);

// What the directory says about a listed file.
struct FoundFile {
  std::string name;  // as the directory reports it
  std::uint32_t size = 0;
  std::uint16_t date = 0;  // DOS packed date
};

struct FbbsListSource {
  std::function<std::optional<std::string>()> next_line;                // nullopt at the end
  std::function<std::optional<FoundFile>(std::string_view name)> find;  // nullopt: not found
  std::function<bool(std::uint16_t date)> in_window;
  // Instead of next_line when set: fills a string whose memory is reused,
  // false at the end.
  std::function<bool(std::string& line)> read_line;
};

// Goes through a list with at most one line held back and hands each entry
// to `take`, in list order. A file line whose file is not found or lies
// outside the window is dropped, and its continuation lines with it, as are
// continuation lines that follow no entry (a header, say). An entry's lines,
// the first from the file line, live until the next entry: their memory is
// reused, so that a long list costs no allocation per file.
using FbbsTake = std::function<void(const FoundFile& file, std::span<const std::string> lines)>;
void ReadFbbsList(const FbbsListSource& source, const FbbsTake& take);

// The same with each entry handed over whole, for a reader that keeps them.
struct FbbsEntry {
  FoundFile file;
  std::vector<std::string> lines;  // the first from the file line
};
void ReadFbbsList(const FbbsListSource& source, const std::function<void(FbbsEntry&&)>& take);

}  // namespace packet
