/*
 * Marks files that the previous packet of the same BBS did not have. The constructor does the
 * work: it loads the BBS's record, moves it on and saves it if this packet is newer, and keeps the
 * earlier packet's sorted keys. is_new then only searches those keys in memory. The record is a
 * row of 64-bit numbers, which load must read in the order save writes them.
 */
#include "reader/new_files.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>

#include "machine/host/replace_file.h"

namespace reader {
namespace {

// newest is the date of the newest packet, 0 when none is recorded. Both lists are sorted.
// has_before tells an earlier packet without files from no earlier packet at all.
struct Seen {
  long long newest = 0;
  std::vector<std::uint64_t> newest_files, before_files;
  bool has_before = false;
};

// Lowest byte first, whatever the machine's own order, matching get_u64.
void put_u64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(value >> (8 * i));
}

bool get_u64(const std::string& in, std::size_t& at, std::uint64_t& value) {
  if (at + 8 > in.size()) return false;
  value = 0;
  for (int i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<unsigned char>(in[at + i])} << (8 * i);
  at += 8;
  return true;
}

bool get_list(const std::string& in, std::size_t& at, std::vector<std::uint64_t>& list) {
  std::uint64_t count = 0;
  // The count is held against the bytes left before resizing, so a damaged one cannot ask for a
  // huge list. It also means the reads below cannot run short.
  if (!get_u64(in, at, count) || count > (in.size() - at) / 8) return false;
  list.resize(count);
  for (std::uint64_t& key : list) get_u64(in, at, key);
  // An unsorted list is refused because is_new searches by halves.
  return std::is_sorted(list.begin(), list.end());
}

std::optional<Seen> load(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return std::nullopt;
  // The file was opened at its end, so tellg is the size; its failure value of -1 becomes 0.
  std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)), '\0');
  file.seekg(0);
  if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  Seen seen;
  std::size_t at = 0;
  std::uint64_t newest = 0, has_before = 0;
  if (!get_u64(bytes, at, newest) || !get_list(bytes, at, seen.newest_files) || !get_u64(bytes, at, has_before) ||
      !get_list(bytes, at, seen.before_files)) {
    return std::nullopt;
  }
  seen.newest = static_cast<long long>(newest);
  seen.has_before = has_before != 0;
  return seen;
}

void save(const std::filesystem::path& path, const Seen& seen) {
  std::string bytes;
  put_u64(bytes, static_cast<std::uint64_t>(seen.newest));
  put_u64(bytes, seen.newest_files.size());
  for (const std::uint64_t key : seen.newest_files) put_u64(bytes, key);
  put_u64(bytes, seen.has_before ? 1 : 0);
  put_u64(bytes, seen.before_files.size());
  for (const std::uint64_t key : seen.before_files) put_u64(bytes, key);
  std::filesystem::create_directories(path.parent_path());
  machine::replace_file(path, bytes);
}

// Two hex digits a byte, so a name holding a slash or other awkward bytes still makes one plain
// file name. "none" cannot clash with a real name, as 'n' and 'o' are not hex digits.
std::string hex(std::string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    out += kDigits[static_cast<unsigned char>(c) >> 4];
    out += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return out.empty() ? "none" : out;
}

}  // namespace

std::uint64_t FileKey(std::string_view area_name, std::string_view file_name) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  auto mix = [&hash](std::string_view text) {
    for (const char c : text) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
  };
  mix(area_name);
  // The zero byte parts the names, so "AB" with "C" and "A" with "BC" are hashed from different
  // bytes. The length is given because a plain "\0" would read as empty.
  mix(std::string_view("\0", 1));
  mix(file_name);
  return hash;
}

// With packets dated 100 and 200: opening 100 first gives no marks, opening 200 compares it with
// 100, opening 200 again does the same, and going back to 100 gives none.
NewFiles::NewFiles(const Packet& packet, const std::filesystem::path& state_file) {
  const auto path = state_file.parent_path() / "seen" / hex(packet.bbs_name());
  try {
    // A missing or damaged record counts as nothing seen.
    Seen seen = load(path).value_or(Seen{});
    if (packet.written() > seen.newest) {
      // Only a packet not seen before has its files' keys made: opening the
      // newest again reads the record alone.
      std::vector<std::uint64_t> mine;
      for (const Area& area : packet.areas()) {
        for (std::uint32_t i = 0; i < area.file_count; ++i) {
          mine.push_back(FileKey(area.name, packet.file(area.first_record + i).name));
        }
      }
      std::sort(mine.begin(), mine.end());
      // A newer packet: the newest so far becomes the one before.
      seen.has_before = seen.newest != 0;
      // The order matters: the old list is moved out before the new one replaces it, and newest
      // changes only after has_before was taken from its old value.
      seen.before_files = std::move(seen.newest_files);
      seen.newest_files = std::move(mine);
      seen.newest = packet.written();
      save(path, seen);
    } else if (packet.written() < seen.newest) {
      return;  // an older packet opened again: nothing to compare it with
    }
    has_earlier_ = seen.has_before;
    earlier_ = std::move(seen.before_files);
  } catch (const std::exception&) {
    // Failing to save ends here too, so the packet still opens, only without marks.
    earlier_.clear();
    has_earlier_ = false;
  }
}

bool NewFiles::is_new(const Area& area, const FileEntry& entry) const {
  // The area name is part of the key, so a file moved to another area counts as new.
  return has_earlier_ && !std::binary_search(earlier_.begin(), earlier_.end(), FileKey(area.name, entry.name));
}

}  // namespace reader
