#pragma once
// The tags of every packet the caller has opened, kept between runs in
// $XDG_STATE_HOME/quivread/tags (default ~/.local/state): one line per
// packet, keyed by its BBS name and when its AREAS.DAT was written.
//
// A line: the key, then " area:name" per tag, every byte outside printable
// ASCII (and "%", ":", " ") written as %XX.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "reader/tag_file.h"

namespace reader {

std::filesystem::path StateFilePath();

// A text as one word of a state line (%XX for the bytes above) and back;
// nullopt for a damaged word.
std::string EscapeWord(std::string_view text);
std::optional<std::string> UnescapeWord(std::string_view word);

// A state file's line by its first word: found (the rest of the line), and
// replaced or added (the directory created when missing; throws
// std::runtime_error).
std::optional<std::string> FindStateLine(const std::filesystem::path& file, std::string_view key);
void PutStateLine(const std::filesystem::path& file, std::string_view key, const std::string& rest);

std::string PacketKey(std::string_view bbs_name, long long written);

// nullopt when the packet was never saved; a damaged line counts as none.
std::optional<TagSet> LoadTags(const std::filesystem::path& state_file, std::string_view key);
// Creates the directory when missing. Throws std::runtime_error.
void SaveTags(const std::filesystem::path& state_file, std::string_view key, const TagSet& tags);

}  // namespace reader
