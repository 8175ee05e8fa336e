/*
 * Prints a readable listing of a packet, given as a directory or as an archive that 7z first
 * unpacks into a temporary one. PacketCommand finds the record files, reads them whole and hands
 * their bytes to ListPacket, which touches no files and returns one string. Areas lead to file
 * entries by first record and count, and entries lead to description lines the same way, so
 * list_entries walks both levels. Record numbers start at 1, and ranges are clamped before
 * record() is called. One flag per file record collects what the areas reach, so leftovers can be
 * counted at the end.
 */
#include "tools/sample_bbs/packet_listing.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "machine/dos/cp437.h"
#include "tools/sample_bbs/host_files.h"
#include "tools/sample_bbs/records.h"

namespace sample_bbs {
namespace {

namespace fs = std::filesystem;

// One fixed-length record of a file: record `number` from 1.
std::string_view record(std::string_view file, std::size_t size, std::uint64_t number) {
  // Record 3 of 29-byte records starts at (3 - 1) * 29 = 58. The caller must keep the number
  // between 1 and the count of whole records, because substr throws std::out_of_range for a start
  // past the end.
  return file.substr(static_cast<std::size_t>((number - 1) * size), size);
}

// A length byte and its text, cut to the field's room.
std::string text_field(std::string_view bytes, std::size_t room) {
  if (bytes.empty()) return {};
  // The cast keeps a length of 128 or more from turning negative where char is signed. A length of
  // 200 with room 40 yields 40 characters.
  const std::size_t length = std::min<std::size_t>(static_cast<std::uint8_t>(bytes[0]), room);
  return machine::Cp437ToUtf8(bytes.substr(1, length));
}

std::string dos_date(std::uint16_t date) {
  char text[16];
  // Bits 9 to 15 hold the years since 1980, bits 5 to 8 the month, bits 0 to 4 the day: 0x5981
  // gives 44, 12 and 1, so 2024-12-01. Nothing is range-checked, so a zero date prints as
  // 1980-00-00.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", 1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F);
  return text;
}

std::string padded(std::string text, std::size_t width) {
  // Width in characters, not UTF-8 bytes.
  std::size_t characters = 0;
  // Continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts once.
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters < width) text.append(width - characters, ' ');
  return text;
}

std::string count_of(std::uint64_t count, std::string_view what) {
  return std::to_string(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

void note_partial(std::ostream& out, std::string_view name, std::size_t bytes, std::size_t size) {
  if (bytes % size != 0) out << "  note: " << name << " ends in a partial record of " << bytes % size << " bytes\n";
}

// The entries of one area, clamped to what FILES.DAT holds.
void list_entries(std::ostream& out, std::uint16_t position, std::uint32_t first, std::uint32_t count,
                  std::string_view files_dat, std::string_view desc_dat, std::vector<bool>& listed) {
  using namespace packet_files;
  const std::uint64_t entries = files_dat.size() / kRecordSize;
  const std::uint64_t lines = desc_dat.size() / packet_desc::kRecordSize;
  if (count == 0) return;
  // The sum is made in 64 bits because two 32-bit values can overflow 32. First 5 and count 3 give
  // last 7. A zero count has already returned, since 0 + 0 - 1 would wrap to the largest value.
  const std::uint64_t last = std::uint64_t{first} + count - 1;
  if (first == 0 || last > entries) {
    out << "        note: entries " << first << " to " << last << " are not all in FILES.DAT ("
        << entries << " records)\n";
  }
  // Clamping both ends keeps record() and listed[number - 1] in bounds: with first 0, last 9 and 6
  // records the loop runs from 1 to 6.
  for (std::uint64_t number = std::max<std::uint64_t>(first, 1); number <= std::min(last, entries); ++number) {
    const std::string_view entry = record(files_dat, kRecordSize, number);
    listed[number - 1] = true;
    const std::string_view name_field = entry.substr(kName, kNameRoom);
    // The name ends at its first zero byte; without one, find returns npos and the whole field is
    // used.
    const std::string name = machine::Cp437ToUtf8(name_field.substr(0, name_field.find('\0')));
    char size[16];
    std::snprintf(size, sizeof size, "%10u", static_cast<unsigned>(GetU32(entry, kSize)));
    out << "        " << padded(name, 12) << size << " bytes  " << dos_date(GetU16(entry, kDate));
    // The area's range decides what is listed under it; a differing area field is only reported.
    if (GetU16(entry, kArea) != position) out << "  (its area field says " << GetU16(entry, kArea) << ")";
    out << "\n";
    const std::uint64_t first_line = GetU32(entry, kFirstLine);
    const std::uint64_t line_count = GetU32(entry, kLineCount);
    if (line_count == 0) continue;
    const std::uint64_t last_line = first_line + line_count - 1;
    if (first_line == 0 || last_line > lines) {
      out << "          note: description lines " << first_line << " to " << last_line
          << " are not all in DESC.DAT (" << lines << " records)\n";
    }
    for (std::uint64_t line = std::max<std::uint64_t>(first_line, 1); line <= std::min(last_line, lines); ++line) {
      out << "          " << text_field(record(desc_dat, packet_desc::kRecordSize, line), packet_desc::kTextRoom)
          << "\n";
    }
  }
}

// Removes the temporary directory when the scope ends, also when an exception unwinds it. An empty
// path means there is nothing to remove, which is how a directory named on the command line is
// left alone. Errors go into an error_code because a destructor must not throw.
struct Unpacked {
  fs::path directory;
  ~Unpacked() {
    std::error_code ignored;
    if (!directory.empty()) fs::remove_all(directory, ignored);
  }
};

// Runs 7z to unpack `archive` into `directory`; 7z's errors go to standard error.
void unpack(const fs::path& archive, const fs::path& directory) {
  const std::string target = "-o" + directory.string();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    // No shell is involved, so blanks in the paths need no quoting, and the double dash keeps an
    // archive name that starts with a dash from being read as a switch. execlp returns only when
    // it fails.
    execlp("7z", "7z", "x", "-y", "-bso0", "-bsp0", target.c_str(), "--", archive.c_str(), static_cast<char*>(nullptr));
    // _exit leaves the child without flushing stdio buffers copied from the parent. The parent
    // reads 127 as a failed exec.
    _exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait, so EINTR repeats it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    throw std::runtime_error("7z could not be run (Debian package p7zip-full)");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("7z could not unpack " + archive.string());
  }
}

// Only the found name is upper-cased, so the name asked for must be in capitals: files.dat on disk
// matches FILES.DAT.
std::optional<fs::path> find_ignoring_case(const fs::path& directory, std::string_view name) {
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string found = entry.path().filename().string();
    if (found.size() == name.size() &&
        std::equal(found.begin(), found.end(), name.begin(),
                   [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; })) {
      return entry.path();
    }
  }
  return std::nullopt;
}


}  // namespace

std::string ListPacket(std::string_view areas_dat, std::string_view files_dat, std::string_view desc_dat) {
  using namespace packet_areas;
  std::ostringstream out;
  const std::uint64_t records = areas_dat.size() / kRecordSize;
  const auto header = [&](std::uint64_t number) {
    return number <= records ? text_field(record(areas_dat, kRecordSize, number), kRecordSize - 1) : "";
  };
  out << "Packet for " << header(1) << " from " << header(2) << "\n";
  // The test avoids an unsigned wrap: 5 records give 3 areas, 1 record gives 0.
  const std::uint64_t area_count = records > kHeaderRecords ? records - kHeaderRecords : 0;
  std::uint64_t selected = 0;
  for (std::uint64_t n = 1; n <= area_count; ++n) {
    selected += record(areas_dat, kRecordSize, n + kHeaderRecords)[kSelected] == 1;
  }
  const std::uint64_t entries = files_dat.size() / packet_files::kRecordSize;
  out << count_of(area_count, "area") << " (" << selected << " selected), " << count_of(entries, "file") << ", "
      << count_of(desc_dat.size() / packet_desc::kRecordSize, "description line") << "\n";
  if (records < kHeaderRecords) out << "  note: AREAS.DAT lacks its two name records\n";
  note_partial(out, "AREAS.DAT", areas_dat.size(), kRecordSize);
  note_partial(out, "FILES.DAT", files_dat.size(), packet_files::kRecordSize);
  note_partial(out, "DESC.DAT", desc_dat.size(), packet_desc::kRecordSize);

  // Shared by all list_entries calls below, so a record claimed by two areas still counts once.
  std::vector<bool> listed(entries, false);
  for (std::uint64_t n = 1; n <= area_count; ++n) {
    const std::string_view area = record(areas_dat, kRecordSize, n + kHeaderRecords);
    const std::uint32_t count = GetU32(area, kEntryCount);
    out << "\n" << (n < 10 ? "  " : n < 100 ? " " : "") << n << (area[kSelected] == 1 ? " [x] " : " [ ] ")
        << padded(text_field(area, 40), 40) << " " << count_of(count, "file") << "\n";
    list_entries(out, static_cast<std::uint16_t>(n), GetU32(area, kFirstEntry), count, files_dat, desc_dat, listed);
  }
  const auto unlisted = std::count(listed.begin(), listed.end(), false);
  if (unlisted > 0) out << "\n  note: " << count_of(unlisted, "FILES.DAT record") << " in no area's range\n";
  return out.str();
}

int PacketCommand(std::span<char*> words) {
  if (words.size() != 1) throw std::invalid_argument("usage: packet FILE_OR_DIR");
  const fs::path given = words[0];
  Unpacked unpacked;
  fs::path directory = given;
  if (!fs::is_directory(given)) {
    if (!fs::exists(given)) throw std::runtime_error("no such file: " + given.string());
    std::string pattern = (fs::temp_directory_path() / "sample_bbs-packet-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    // Handing the path over before 7z runs means a failed unpack still cleans up. mkdtemp has by
    // now replaced the X characters in pattern with the real name.
    unpacked.directory = directory = pattern;
    unpack(given, directory);
  }
  const auto areas = find_ignoring_case(directory, "AREAS.DAT");
  if (!areas) throw std::runtime_error(given.string() + " holds no AREAS.DAT: not a packet");
  std::string files_dat;
  std::string desc_dat;
  // Only AREAS.DAT is required. If one of these two is absent its bytes stay empty, and ranges
  // pointing into it become notes rather than errors.
  if (const auto files = find_ignoring_case(directory, "FILES.DAT")) files_dat = ReadHostFile(*files);
  if (const auto desc = find_ignoring_case(directory, "DESC.DAT")) desc_dat = ReadHostFile(*desc);
  std::cout << ListPacket(ReadHostFile(*areas), files_dat, desc_dat);
  return 0;
}

}  // namespace sample_bbs
