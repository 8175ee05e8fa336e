/*
 * Keeps one text line per packet in a state file, found by its first word. SaveTags turns a TagSet
 * into escaped words and PutStateLine rewrites the whole file with that line at the end; LoadTags
 * goes the other way through FindStateLine and parse_tags. The format rests on escape: no blank or
 * line break survives in a word, so splitting on whitespace is enough to read it back.
 */
#include "reader/state_file.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "machine/host/replace_file.h"

namespace reader {
namespace {

std::string escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Besides unprintable bytes, this covers the format's own signs: the space between words, the
    // colon after the area and the percent sign itself. "A B" becomes "A%20B".
    if (byte <= 0x20 || byte >= 0x7F || c == '%' || c == ':') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// Capitals only, as escape writes them; "%2f" counts as damaged.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be there: in "A%41" the sign is at 1 and 3 is still inside the 4 bytes,
    // while "A%4" is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<TagSet> parse_tags(std::istringstream& words) {
  TagSet tags;
  std::string word;
  while (words >> word) {
    const auto colon = word.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    char* end = nullptr;
    const unsigned long area = std::strtoul(word.c_str(), &end, 10);
    // The number must end right at the colon, so "3x:NAME" is refused, and it must fit the 16-bit
    // area of a Tag.
    if (end != word.c_str() + colon || area == 0 || area > 65535) return std::nullopt;
    const auto name = unescape(std::string_view(word).substr(colon + 1));
    if (!name || name->empty()) return std::nullopt;
    tags.add({static_cast<std::uint16_t>(area), *name});
  }
  return tags;
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::string EscapeWord(std::string_view text) { return escape(text); }
std::optional<std::string> UnescapeWord(std::string_view word) { return unescape(word); }

std::filesystem::path StateFilePath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::filesystem::path base;
  // A relative XDG_STATE_HOME is ignored, since it would move with the working directory.
  if (state && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && home[0] ? home : "/tmp") / ".local" / "state";
  }
  return base / "quivread" / "tags";
}

std::string PacketKey(std::string_view bbs_name, long long written) {
  const std::time_t time = static_cast<std::time_t>(written);
  std::tm utc{};
  // UTC, so that the key stays the same when the caller's time zone changes. A `written` of 0
  // gives 1970-01-01T00:00:00Z.
  gmtime_r(&time, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return escape(bbs_name) + "@" + stamp;
}

std::optional<std::string> FindStateLine(const std::filesystem::path& file, std::string_view key) {
  std::istringstream lines(read_all(file));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first != key) continue;
    std::string rest;
    std::getline(words, rest);
    // The rest keeps its leading space. PutStateLine puts none between key and rest, so a caller
    // must supply it.
    return rest;
  }
  return std::nullopt;
}

void PutStateLine(const std::filesystem::path& file, std::string_view key, const std::string& rest) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) throw std::runtime_error(file.parent_path().string() + ": cannot create: " + error.message());
  std::string kept;
  std::istringstream lines(read_all(file));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first;
    // Drops every line with this key, so duplicates vanish, and blank lines with them.
    if (words >> first && first != key) kept += line + "\n";
  }
  machine::replace_file(file, kept + std::string(key) + rest + "\n");
}

std::optional<TagSet> LoadTags(const std::filesystem::path& state_file, std::string_view key) {
  const auto rest = FindStateLine(state_file, key);
  // A packet saved without tags has a line with the key alone and gives an empty TagSet, not
  // nullopt.
  if (!rest) return std::nullopt;
  std::istringstream words(*rest);
  return parse_tags(words);
}

void SaveTags(const std::filesystem::path& state_file, std::string_view key, const TagSet& tags) {
  std::string mine;
  for (const Tag& tag : tags.tags()) mine += " " + std::to_string(tag.area) + ":" + escape(tag.name);
  PutStateLine(state_file, key, mine);
}

}  // namespace reader
