/*
 * Works out from a sample BBS's own description the bytes that a scan's three packet files must
 * hold, and compares them with the files found. A scan is first turned into an ordered list of
 * areas and entries, by one of two routes: FILES.BBS lines or file database records. The layout
 * step then walks that list once, with running counters that link area, file and description
 * records by 1-based numbers. The reading and comparing functions work on the same three byte
 * strings, so a test can set expected against actual directly.
 */
#include "tests/support/expected_packet.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/sample_bbs/file_database.h"

namespace quiv_test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kAreasRecord = 255;
constexpr std::size_t kFilesRecord = 29;
constexpr std::size_t kDescRecord = 80;

// Little-endian: 0x1234 with width 2 is stored as 34 12. The string must already reach offset +
// width, since nothing here grows it.
void put(std::string& bytes, std::size_t offset, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// Strips blanks only, not tabs, so its order with tabs_as_spaces matters: a trailing tab survives
// when this runs first and goes when it runs second.
std::string rtrim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string tabs_as_spaces(std::string text) {
  std::replace(text.begin(), text.end(), '\t', ' ');
  return text;
}

// A length byte, the text cut to `room`, then zeros up to the record's size. `room` must stay
// below `record`, because the length byte takes one place.
std::string length_and_text(std::string_view text, std::size_t record, std::size_t room) {
  std::string bytes(record, '\0');
  const std::string_view kept = text.substr(0, room);
  bytes[0] = static_cast<char>(kept.size());
  std::copy(kept.begin(), kept.end(), bytes.begin() + 1);
  return bytes;
}

bool continuation(const std::string& line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '+');
}

// A "+" marks a continuation only with nothing but blanks before it.
std::string continuation_text(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  const bool marked = first != std::string::npos && line[first] == '+';
  // "  + more" gives " more": the blank after the plus stays. Without a plus the line keeps its
  // leading blanks too.
  return tabs_as_spaces(rtrim(marked ? line.substr(first + 1) : line));
}

std::string first_line_text(const std::string& line) {
  const std::string spaced = tabs_as_spaces(line);
  // The description starts at the 14th character. A line of 13 characters or fewer gives an empty
  // text, which still becomes one description line.
  return spaced.size() > 13 ? rtrim(spaced.substr(13)) : std::string();
}

// Texts longer than a record go on in further lines, broken at a blank.
void add_wrapped(std::string text, std::vector<std::string>& lines) {
  while (text.size() > 79) {
    // Looks at 80 characters, not 79, so that a piece of exactly 79 followed by a blank is kept
    // whole.
    std::size_t cut = text.substr(0, 80).find_last_of(' ');
    // With no blank, or with nothing but blanks before it, the text is cut hard at 79. This also
    // rules out a cut at 0, which would never shorten the text.
    if (cut == std::string::npos || rtrim(text.substr(0, cut)).empty()) cut = 79;
    lines.push_back(rtrim(text.substr(0, cut)));
    text.erase(0, cut);
    // If only blanks are left, the search gives npos, the whole rest is erased and an empty last
    // line follows.
    text.erase(0, text.find_first_not_of(' '));
  }
  lines.push_back(text);
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // toupper needs a value in unsigned char range, so a negative char is converted first.
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

void fbbs_entries(const sample_bbs::SampleArea& area, int position, const PacketScan& scan,
                  std::vector<ExpectedEntry>& entries) {
  for (const auto& file : area.files) {
    if (file.list_lines.empty() || file.disk_name.empty()) continue;
    // An entry needs both a list line and a file on disk, under the same name apart from case.
    if (!same_name(file.list_name, file.disk_name)) continue;
    const std::uint16_t date = sample_bbs::DosDate(file.mtime);
    if (!InsideWindow(date, scan.days_back, scan.today)) continue;
    ExpectedEntry entry{DosReportedName(file.disk_name), file.size, date, position, {}, true};
    add_wrapped(first_line_text(file.list_lines[0]), entry.lines);
    // Stops at the first line that is not a continuation; later ones are not picked up again.
    for (std::size_t i = 1; i < file.list_lines.size() && continuation(file.list_lines[i]); ++i) {
      add_wrapped(continuation_text(file.list_lines[i]), entry.lines);
    }
    entries.push_back(std::move(entry));
  }
}

// Unlike the FILES.BBS route, this one does not wrap long lines, and an entry may end up with no
// description lines at all.
void fdb_entries(const sample_bbs::FdbAreaSpec& area, int position, const PacketScan& scan,
                 std::vector<ExpectedEntry>& entries) {
  if (!area.has_hdr) return;
  for (const auto& record : area.records) {
    const std::uint16_t date = sample_bbs::DosDate(record.mtime);
    if (!InsideWindow(date, scan.days_back, scan.today)) continue;
    // Any of the bits 1, 2 and 8 drops the record: flags 4 passes, flags 5 does not.
    if ((record.flags & (1 | 2 | 8)) != 0 || record.must_be_zero != 0) continue;
    ExpectedEntry entry{record.name, record.size, date, position, {}, false};
    if (area.has_txt && record.description != sample_bbs::FdbDescription::kNone) {
      for (const auto& line : record.lines) {
        entry.lines.push_back(tabs_as_spaces(rtrim(line.substr(0, 80))));
      }
    }
    entries.push_back(std::move(entry));
  }
}

// Printable ASCII as it is, other bytes as \xNN, runs of one byte counted.
std::string printable(std::string_view bytes) {
  std::string text;
  char piece[24];
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The opening brace is escaped as well, as {7B}, so a brace in the result always begins an
    // escaped byte.
    if (c >= 0x20 && c < 0x7F && c != '{') {
      std::snprintf(piece, sizeof piece, "%c", c);
    } else {
      std::snprintf(piece, sizeof piece, "{%02X}", c);
    }
    // Five equal letters become "a*5", while three stay "aaa". A shorter run moves on by one byte
    // and is counted again from there.
    if (run >= 4) {
      text += piece + std::string("*") + std::to_string(run);
      i += run;
    } else {
      text += piece;
      ++i;
    }
  }
  return text;
}

void describe_file(std::ostringstream& out, const char* name, std::size_t record,
                   const std::string& expected, const std::string& actual) {
  if (expected == actual) return;
  out << name << ": " << expected.size() << " bytes expected, " << actual.size() << " found ("
      << expected.size() / record << " / " << actual.size() / record << " records)\n";
  int shown = 0;
  const std::size_t count = std::max(expected.size(), actual.size());
  // Goes record by record and stops after four differing ones, to keep a failure message readable.
  // Past the end of the shorter file the record counts as empty.
  for (std::size_t at = 0; at < count && shown < 4; at += record) {
    const std::string e = at < expected.size() ? expected.substr(at, record) : "";
    const std::string a = at < actual.size() ? actual.substr(at, record) : "";
    if (e == a) continue;
    ++shown;
    // Counted from 0. If one record is the beginning of the other, this is the shorter one's
    // length.
    std::size_t first = 0;
    while (first < e.size() && first < a.size() && e[first] == a[first]) ++first;
    out << "  record " << at / record + 1 << ", first difference at offset " << first << "\n"
        << "    expected: " << printable(e) << "\n"
        << "    found:    " << printable(a) << "\n";
  }
}

std::string read_if_there(const fs::path& directory, std::string_view name) {
  // With the error code a directory that cannot be opened gives an empty loop, and so an empty
  // string, instead of an exception.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    if (!same_name(entry.path().filename().string(), name)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  return {};
}

// Makes one shell word: it's becomes 'it'\''s', which closes the quotes, adds an escaped quote and
// opens them again.
std::string quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

PacketFiles LayOutPacket(const ExpectedPacket& packet) {
  PacketFiles files;
  // The two name records come first, so the area at position 1 is the third record of AREAS.DAT.
  files.areas_dat = length_and_text(rtrim(packet.caller_name), kAreasRecord, 254) +
                    length_and_text(rtrim(packet.bbs_name), kAreasRecord, 254);
  std::uint32_t running = 0;
  std::uint32_t lines_so_far = 0;
  std::size_t next_entry = 0;
  for (std::size_t i = 0; i < packet.areas.size(); ++i) {
    const ExpectedArea& area = packet.areas[i];
    const int position = static_cast<int>(i) + 1;
    std::string record = length_and_text(rtrim(area.name), kAreasRecord, 40);
    std::uint32_t count = 0;
    // Taken before the area's entries are added, so an opened area without files still gets the
    // next free number, with a count of 0.
    const std::uint32_t first = running + 1;
    // Entries must be grouped by area in ascending position. One that comes too late for its area
    // blocks the cursor, and neither it nor those after it are laid out.
    while (next_entry < packet.entries.size() && packet.entries[next_entry].area == position) {
      const ExpectedEntry& entry = packet.entries[next_entry++];
      // The name takes at most 12 bytes, which leaves byte 12 zero. The fields then follow without
      // gaps: 13 + 4, 17 + 2, 19 + 4, 23 + 4 and 27 + 2 make 29.
      std::string file(kFilesRecord, '\0');
      const std::string name = entry.name.substr(0, 12);
      std::copy(name.begin(), name.end(), file.begin());
      put(file, 13, entry.size, 4);
      put(file, 17, entry.date, 2);
      // If the entries before have 3 lines in all, this one starts at description record 4.
      put(file, 19, lines_so_far + 1, 4);
      put(file, 23, static_cast<std::uint32_t>(entry.lines.size()), 4);
      put(file, 27, static_cast<std::uint32_t>(entry.area), 2);
      files.files_dat += file;
      for (std::size_t l = 0; l < entry.lines.size(); ++l) {
        // Only the first line of such an entry is padded with zeros; its further lines are padded
        // with blanks.
        const bool zeros = l == 0 && entry.first_line_zero_fill;
        std::string desc(kDescRecord, zeros ? '\0' : ' ');
        const std::string text = entry.lines[l].substr(0, 79);
        desc[0] = static_cast<char>(text.size());
        std::copy(text.begin(), text.end(), desc.begin() + 1);
        files.desc_dat += desc;
      }
      lines_so_far += static_cast<std::uint32_t>(entry.lines.size());
      ++count;
      ++running;
    }
    // In an area that was not opened both numbers stay zero.
    if (area.opened) {
      put(record, 246, first, 4);
      put(record, 250, count, 4);
    }
    record[254] = area.selected ? 1 : 0;
    files.areas_dat += record;
  }
  return files;
}

ExpectedPacket ExpectedSamplePacket(const sample_bbs::SampleBbs& bbs, const PacketScan& scan) {
  ExpectedPacket packet;
  packet.caller_name = bbs.options.write_exitinfo ? bbs.options.caller_name : "SYSOP";
  packet.bbs_name = HeldBbsName(bbs.options.bbs_name);
  const bool fbbs = scan.method == "FBBS";
  const sample_bbs::SampleFileDatabase database =
      fbbs ? sample_bbs::SampleFileDatabase{} : sample_bbs::DescribeFileDatabase(bbs);
  int position = 0;
  for (const sample_bbs::SampleArea* area : bbs.visible_areas()) {
    // Unselected areas are counted too, so positions match the caller's area table and not just
    // the scanned areas.
    ++position;
    ExpectedArea expected{area->name, !scan.unselected.contains(position), false};
    if (expected.selected) {
      if (fbbs) {
        expected.opened = !area->files_bbs.empty();
        if (expected.opened) fbbs_entries(*area, position, scan, packet.entries);
      } else if (const auto* db_area = database.area(area->record_number)) {
        // Being in the database is enough to count as opened, even when the area has no header and
        // gives no entries.
        expected.opened = true;
        fdb_entries(*db_area, position, scan, packet.entries);
      }
    }
    packet.areas.push_back(std::move(expected));
  }
  return packet;
}

PacketFiles ExpectedSamplePacketFiles(const sample_bbs::SampleBbs& bbs, const PacketScan& scan) {
  return LayOutPacket(ExpectedSamplePacket(bbs, scan));
}

int DayKey(int year, int month, int day) {
  // Not a true day count: every month takes 32, so February 28 (92) and March 1 (97) are 5 apart.
  return month * 32 + day + (year - 1980) * 365;
}

bool InsideWindow(std::uint16_t dos_date, int days_back, const sample_bbs::CivilDate& today) {
  // 999 means no date limit.
  if (days_back == 999) return true;
  const int day = dos_date & 31;
  const int month = (dos_date >> 5) & 15;
  int year = 1980 + (dos_date >> 9);
  if (year >= 2100) year -= 100;  // the date text keeps the prefix "20"
  // The limit is inclusive. With 14 days, 2024-03-05 has key 16161, and 16161 + 14 = 16175 is the
  // key of 2024-03-19, the last day on which the file is still inside.
  return DayKey(year, month, day) + days_back >= DayKey(today.year, today.month, today.day);
}

std::string HeldBbsName(std::string_view name) {
  std::string held(name);
  for (char& c : held) {
    if (std::string_view(" .,!*+?%;").find(c) != std::string_view::npos) c = '-';
  }
  return held;
}

std::string DosReportedName(std::string_view disk_name) {
  std::string name(disk_name);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

PacketFiles ReadPacketFiles(const fs::path& directory) {
  // All three members are strings, so the order here must follow the declaration of PacketFiles.
  return {read_if_there(directory, "AREAS.DAT"), read_if_there(directory, "FILES.DAT"),
          read_if_there(directory, "DESC.DAT")};
}

bool UnpackPacket(const fs::path& archive, const fs::path& directory, std::string* output) {
  fs::create_directories(directory);
  // The log lies in the target directory, which must therefore exist before the command runs. It
  // is removed afterwards so that only unpacked files remain.
  const fs::path log = directory / ".7z-output";
  const std::string command = "7z x -y " + quote("-o" + directory.string()) + " " +
                              quote(archive.string()) + " >" + quote(log.string()) + " 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  in.close();
  fs::remove(log);
  if (output) *output = text;
  return status == 0;
}

std::string DescribePacketDifferences(const PacketFiles& expected, const PacketFiles& actual) {
  std::ostringstream out;
  describe_file(out, "AREAS.DAT", kAreasRecord, expected.areas_dat, actual.areas_dat);
  describe_file(out, "FILES.DAT", kFilesRecord, expected.files_dat, actual.files_dat);
  describe_file(out, "DESC.DAT", kDescRecord, expected.desc_dat, actual.desc_dat);
  return out.str();
}

}  // namespace quiv_test
