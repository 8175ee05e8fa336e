#pragma once
// Reading one area's FILES.BBS list, apart from the disk.
//
// A line is a continuation line when it begins with a space or "+", else a
// file line (an empty line too). A file line has the name in columns 1..12, a
// separator in 13 and its first description line from column 14 (from 13 when
// that column is no blank). Lists written by hand often put a single blank
// after a short name: when no file has the columns' name, the line's first
// word is looked up, and its description starts after that word's blanks.
// A continuation line's "+" is its mark only when only blanks come before
// it; its text is what follows the mark, or the whole line without one,
// leading spaces kept. Lines are read whole; a text longer than a
// description record is wrapped into further lines.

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
  std::string name;         // columns 1..12
  std::string description;  // for the columns' name
  std::string first_word;   // the line up to its first blank, at most 12 characters
};
FbbsFileLine ParseFbbsFileLine(std::string_view line);
std::string FbbsContinuationText(std::string_view line);
// The description of a file line found by its first word: after that word
// and the blanks that follow it. Only asked for when the word found the file.
std::string FbbsFirstWordDescription(std::string_view line);
// The same into strings whose memory is reused.
void ParseFbbsFileLine(std::string_view line, FbbsFileLine& parsed);
void FbbsContinuationText(std::string_view line, std::string& text);

// The longest text a description record holds; longer texts are wrapped.
inline constexpr std::size_t kDescriptionWidth = 79;

// Splits `text` into pieces of at most kDescriptionWidth characters, at the
// last blank that fits where there is one (else at the width), appended to
// `lines` from `count` on; a piece after a break carries no leading blanks.
// Returns the new count. Strings already in `lines` are reused; a text that
// fits is swapped in, not copied, and `text` gets the string it replaces.
std::size_t WrapDescription(std::string& text, std::vector<std::string>& lines, std::size_t count);

// A listed name that can name a file of the area's own directory: not empty,
// no path separator or drive, no wildcard.
bool IsPlainFileName(std::string_view name);

// What the directory says about a listed file.
struct FoundFile {
  std::string name;  // as the directory reports it
  std::uint32_t size = 0;
  std::uint16_t date = 0;  // DOS packed date
};

// The file a file line names: the columns' name, and when no file has it
// the first word, when that differs.
struct FbbsMatch {
  FoundFile file;
  bool by_first_word = false;
};
using FbbsFind = std::function<std::optional<FoundFile>(std::string_view name)>;
std::optional<FbbsMatch> FindFbbsFile(const FbbsFileLine& line, const FbbsFind& find);

struct FbbsListSource {
  std::function<std::optional<std::string>()> next_line;                // nullopt at the end
  // The file of a file line, as FindFbbsFile finds it; nullopt: not found.
  std::function<std::optional<FbbsMatch>(const FbbsFileLine& line)> find;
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
