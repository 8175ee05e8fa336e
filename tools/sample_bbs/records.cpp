/*
 * Builds the binary records and text files of a sample BBS as byte strings, and reads numbers and
 * texts back from such bytes. A record builder starts with a zero-filled buffer of full size and
 * calls the Put functions, which check each field against the buffer and never grow it. The text
 * builders make a list of lines first and join them with TextLines last, so a caller can alter the
 * lines in between. Nothing here touches the disk.
 */
#include "tools/sample_bbs/records.h"

#include <stdexcept>

namespace sample_bbs {
namespace {

void require_room(const Bytes& bytes, std::size_t offset, std::size_t width) {
  // A field may end exactly at the buffer's end: offset 1598 with width 2 fits 1600 bytes, offset
  // 1599 does not.
  if (offset + width > bytes.size()) throw std::out_of_range("field beyond the record");
}

}  // namespace

void PutU16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  require_room(bytes, offset, 2);
  // The low byte goes first: 38400 is 0x9600 and is stored as 00 96.
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  require_room(bytes, offset, 4);
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint16_t GetU16(std::string_view bytes, std::size_t offset) {
  if (offset + 2 > bytes.size()) throw std::out_of_range("field beyond the record");
  // Passing through uint8_t stops a byte such as 0x96 from being sign-extended and filling the
  // upper bits.
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                    static_cast<std::uint8_t>(bytes[offset + 1]) << 8);
}

std::uint32_t GetU32(std::string_view bytes, std::size_t offset) {
  if (offset + 4 > bytes.size()) throw std::out_of_range("field beyond the record");
  std::uint32_t value = 0;
  // Each byte is widened to 32 unsigned bits before the shift, so the top byte never lands in an
  // int's sign bit. The bytes 2A 00 00 00 read as 42.
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<std::uint8_t>(bytes[offset + i])} << (8 * i);
  return value;
}

void PutText(Bytes& bytes, std::size_t offset, std::string_view text, std::size_t room) {
  // Whatever the room, 255 is the most a length byte can state.
  if (text.size() > room || text.size() > 255) {
    throw std::invalid_argument("text \"" + std::string(text) + "\" longer than its field");
  }
  // The whole field must fit, not just this text, so a wrong offset is caught even when the text
  // is short or empty.
  require_room(bytes, offset, 1 + room);
  bytes[offset] = static_cast<char>(text.size());
  // As many bytes are replaced as inserted, which keeps the buffer's size and all later offsets.
  // Bytes after the text keep their old value.
  bytes.replace(offset + 1, text.size(), text);
}

std::string GetText(std::string_view bytes, std::size_t offset) {
  if (offset >= bytes.size()) return {};
  const std::size_t length = static_cast<std::uint8_t>(bytes[offset]);
  // Truncated input gives a shorter text instead of an exception, unlike GetU16 and GetU32: a
  // length of 10 with 4 bytes left returns those 4.
  return std::string(bytes.substr(offset + 1, length));
}

Bytes ConfigRa(std::string_view log_name, std::string_view fdb_directory) {
  Bytes bytes(config_ra::kSize, '\0');
  PutText(bytes, config_ra::kLogName, log_name, config_ra::kLogNameRoom);
  PutText(bytes, config_ra::kFdbDirectory, fdb_directory, config_ra::kFdbDirectoryRoom);
  return bytes;
}

Bytes FilesRaRecord(std::string_view name, std::string_view path, std::uint16_t download_level,
                    std::uint16_t list_level) {
  Bytes bytes(files_ra::kRecordSize, '\0');
  PutText(bytes, files_ra::kName, name, files_ra::kNameRoom);
  PutText(bytes, files_ra::kPath, path, files_ra::kPathRoom);
  PutU16(bytes, files_ra::kDownloadLevel, download_level);
  PutU16(bytes, files_ra::kListLevel, list_level);
  return bytes;
}

// It has the size of a defined record, so the areas after it keep their positions in the file.
Bytes FilesRaUndefined() { return Bytes(files_ra::kRecordSize, '\0'); }

Bytes ExitInfo(const ExitInfoFields& fields) {
  using namespace exit_info;
  Bytes bytes(kSize, '\0');
  PutU16(bytes, kBaud, fields.baud);
  PutText(bytes, kName, fields.name, kNameRoom);
  PutText(bytes, kLocation, fields.location, kLocationRoom);
  PutText(bytes, kDataPhone, fields.data_phone, kPhoneRoom);
  PutText(bytes, kVoicePhone, fields.voice_phone, kPhoneRoom);
  PutText(bytes, kLastCallTime, fields.last_call_time, kLastCallTimeRoom);
  PutText(bytes, kLastCallDate, fields.last_call_date, kLastCallDateRoom);
  PutU16(bytes, kSecurity, fields.security);
  PutU32(bytes, kTimesCalled, fields.times_called);
  PutU16(bytes, kTimeLimit, fields.time_limit);
  return bytes;
}

std::string TextLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> DorInfoLines(const DorInfoFields& fields) {
  const auto blank = fields.caller_name.find(' ');
  // The split is at the first blank: "John Caller" gives "John" and "Caller", and any further
  // blanks stay in the last name. Without a blank the whole name is the first name and the last
  // name's line is empty.
  const std::string first = fields.caller_name.substr(0, blank);
  const std::string last = blank == std::string::npos ? "" : fields.caller_name.substr(blank + 1);
  return {fields.bbs_name,
          fields.sysop_first,
          fields.sysop_last,
          "COM" + std::to_string(fields.com_port),
          std::to_string(fields.baud) + " BAUD,N,8,1",
          "0",
          first,
          last,
          fields.location,
          "1",
          std::to_string(fields.security),
          std::to_string(fields.minutes_left),
          "-1"};
}

std::string DorInfo(const std::vector<std::string>& lines) { return TextLines(lines); }

std::vector<std::string> QuivCfgLines(const QuivConfig& config, const std::vector<std::string>& omit) {
  const std::pair<const char*, const std::string*> keys[] = {
      {"RA_DIR", &config.ra_dir},       {"QUIV_DIR", &config.quiv_dir},
      {"TAG_DIR", &config.tag_dir},     {"METHOD", &config.method},
      {"COMP_UTIL", &config.comp_util}, {"DL_COM", &config.dl_com},
      {"UL_COM", &config.ul_com},
  };
  std::vector<std::string> lines{"; QUIV-Door settings"};
  for (const auto& [key, value] : keys) {
    bool omitted = false;
    // Names in omit must match a key exactly, capitals included; one that matches no key changes
    // nothing.
    for (const auto& name : omit) omitted = omitted || name == key;
    if (!omitted) lines.push_back(std::string(key) + "=" + *value);
  }
  return lines;
}

std::string QuivCfg(const QuivConfig& config, const std::vector<std::string>& omit) {
  return TextLines(QuivCfgLines(config, omit));
}

}  // namespace sample_bbs
