// The page's packet reading: the reader's own checks and tag file writing,
// built to WebAssembly, behind a small C interface for the page's script.
//
// The script hands over the three files' bytes and asks for what it shows:
// texts come back as JSON (UTF-8, packet bytes never as markup), lists of
// files as FILES.DAT record numbers in a buffer the script reads in place,
// so a packet of hundreds of thousands of files never becomes as many
// script objects. One packet is open at a time: the page has one window.

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "reader/bad_packet.h"
#include "reader/packet.h"
#include "reader/search.h"
#include "reader/state_file.h"
#include "reader/tag_file.h"
#include "reader/text.h"
#include "records/packet_name.h"
#include "webread/file_order.h"

namespace {

struct Session {
  std::optional<reader::Packet> packet;
  reader::TagSet tags;
  reader::FileList list;
  std::vector<std::uint32_t> line_counts;  // of the list's files, for the page's row heights
  std::string folded_search;               // CP437, folded; empty when the list is no search
  std::string text;                        // the last answer for the script
};

Session& session() {
  static Session instance = [] {
    // Emscripten's file system starts with a mask that lets no one read
    // back what the reader's tag file code writes.
    umask(022);
    return Session{};
  }();
  return instance;
}

std::string Json(std::string_view cp437) {
  return reader::JsonString(reader::Utf8(cp437));
}

reader::Tag TagOf(const reader::FileEntry& entry) {
  return {entry.area, std::string(entry.name)};
}

// The FILES.DAT record a tag names, or nullopt for a tag the packet does
// not list (one kept from before, or read from a tag file).
std::optional<std::uint32_t> FindTagged(const reader::Packet& packet, const reader::Tag& tag) {
  const reader::Area* area = packet.area(tag.area);
  if (area == nullptr) return std::nullopt;
  for (std::uint32_t i = 0; i < area->file_count; ++i) {
    if (packet.file(area->first_record + i).name == tag.name) return area->first_record + i;
  }
  return std::nullopt;
}

// Where the search text sits in a file: line -1 is the name.
struct Hit {
  int line = -1;
  std::size_t at = std::string::npos;
};
Hit FindHit(const reader::Packet& packet, const reader::FileEntry& entry,
            const std::string& folded) {
  if (folded.empty()) return {};
  if (const auto at = reader::FoldCase(entry.name).find(folded); at != std::string::npos)
    return {-1, at};
  for (std::uint32_t i = 0; i < entry.desc_count; ++i) {
    const auto at = reader::FoldCase(packet.description_line(entry.first_desc + i)).find(folded);
    if (at != std::string::npos) return {static_cast<int>(i), at};
  }
  return {};
}

std::string RowJson(const reader::Packet& packet, std::uint32_t record) {
  Session& s = session();
  const reader::FileEntry entry = packet.file(record);
  std::string json =
      "{\"record\":" + std::to_string(record) + ",\"area\":" + std::to_string(entry.area) +
      ",\"name\":" + Json(entry.name) + ",\"size\":" + std::to_string(entry.size) +
      ",\"sizeText\":" + reader::JsonString(reader::SizeText(entry.size)) +
      ",\"date\":" + reader::JsonString(reader::DateText(entry.date)) +
      ",\"tagged\":" + (s.tags.contains(TagOf(entry)) ? "true" : "false") + ",\"lines\":[";
  const auto lines = packet.description(entry);
  for (std::size_t i = 0; i < lines.size(); ++i) json += (i ? "," : "") + Json(lines[i]);
  json += "]";
  const Hit hit = FindHit(packet, entry, s.folded_search);
  if (hit.at != std::string::npos) {
    json += ",\"hit\":{\"line\":" + std::to_string(hit.line) + ",\"at\":" + std::to_string(hit.at) +
            ",\"length\":" + std::to_string(s.folded_search.size()) + "}";
  }
  return json + "}";
}

std::string TagsJson(const reader::Packet& packet) {
  const reader::TagSet& tags = session().tags;
  std::uint64_t bytes = 0;
  std::string json = "[";
  for (std::size_t i = 0; i < tags.tags().size(); ++i) {
    const reader::Tag& tag = tags.tags()[i];
    const auto record = FindTagged(packet, tag);
    const std::optional<reader::FileEntry> entry =
        record ? std::optional(packet.file(*record)) : std::nullopt;
    if (entry) bytes += entry->size;
    json += std::string(i ? "," : "") + "{\"area\":" + std::to_string(tag.area) +
            ",\"name\":" + Json(tag.name) + ",\"size\":" + std::to_string(entry ? entry->size : 0) +
            ",\"listed\":" + (entry ? "true" : "false") + "}";
  }
  return "{\"count\":" + std::to_string(tags.size()) + ",\"bytes\":" + std::to_string(bytes) +
         ",\"tags\":" + json + "]}";
}

int Answer(std::string text) {
  session().text = std::move(text);
  return static_cast<int>(session().text.size());
}

// The scratch file the reader's own tag file code writes and reads.
const std::filesystem::path kScratch = "/scratch/tags";

}  // namespace

extern "C" {

const char* qr_text() {
  return session().text.data();
}
int qr_text_size() {
  return static_cast<int>(session().text.size());
}
const std::uint32_t* qr_list() {
  return session().list.data();
}

// 0 and the packet's summary as JSON, or 1 and the message naming the file
// and record. `written` is when AREAS.DAT was written, as the reader keys
// a packet's tags.
int qr_open(const char* areas, int areas_size, const char* files, int files_size, const char* desc,
            int desc_size, const char* label, double written) {
  Session& s = session();
  s.packet.reset();
  s.tags = {};
  s.list.clear();
  s.folded_search.clear();
  reader::PacketBytes bytes;
  bytes.areas_dat.assign(areas, static_cast<std::size_t>(areas_size));
  bytes.files_dat.assign(files, static_cast<std::size_t>(files_size));
  bytes.desc_dat.assign(desc, static_cast<std::size_t>(desc_size));
  bytes.label = label;
  bytes.written = static_cast<long long>(written);
  try {
    s.packet.emplace(reader::Packet::FromBytes(std::move(bytes)));
  } catch (const reader::BadPacket& bad) {
    Answer(bad.what());
    return 1;
  }
  const reader::Packet& packet = *s.packet;
  std::string json =
      "{\"caller\":" + Json(packet.caller_name()) + ",\"bbs\":" + Json(packet.bbs_name()) +
      ",\"tagFile\":" + reader::JsonString(records::TagFileName(packet.bbs_name())) +
      ",\"key\":" + Json(reader::PacketKey(packet.bbs_name(), packet.written())) + ",\"areas\":[";
  for (const reader::Area& area : packet.areas()) {
    json += std::string(area.position > 1 ? "," : "") +
            "{\"position\":" + std::to_string(area.position) + ",\"name\":" + Json(area.name) +
            ",\"selected\":" + (area.selected ? "true" : "false") +
            ",\"count\":" + std::to_string(area.file_count) + "}";
  }
  Answer(json + "]}");
  return 0;
}

// The files of an area (0: all) dated on or after `newer` (0: any date);
// the count, the records in qr_list().
int qr_list_files(int area, int newer) {
  Session& s = session();
  if (!s.packet) return 0;
  s.folded_search.clear();
  s.list = reader::ListFiles(
      *s.packet, static_cast<std::uint32_t>(area),
      newer > 0 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(newer)) : std::nullopt);
  return static_cast<int>(s.list.size());
}

// Files whose name or description holds a UTF-8 text, any case; -1 when
// the text has a character the packet's code page lacks.
int qr_search(const char* utf8, int newer) {
  Session& s = session();
  if (!s.packet) return 0;
  const auto cp437 = reader::Cp437(utf8);
  s.list.clear();
  s.folded_search.clear();
  if (!cp437) return -1;
  s.folded_search = reader::FoldCase(*cp437);
  s.list = reader::SearchFiles(*s.packet, *cp437);
  if (newer > 0) {
    std::erase_if(s.list,
                  [&](std::uint32_t record) { return s.packet->file(record).date < newer; });
  }
  return static_cast<int>(s.list.size());
}

// The list in the order of qr_list_files (0), or by name (1), date (2),
// size (3); newest and largest first.
void qr_sort(int order) {
  Session& s = session();
  if (s.packet) webread::SortFiles(*s.packet, s.list, static_cast<webread::FileOrder>(order));
}

// The JSON of list rows [first, first + count).
int qr_rows(int first, int count) {
  Session& s = session();
  std::string json = "[";
  if (s.packet) {
    const auto end = std::min<std::size_t>(s.list.size(), static_cast<std::size_t>(first) + count);
    for (std::size_t i = static_cast<std::size_t>(std::max(first, 0)); i < end; ++i) {
      json += (json.size() > 1 ? "," : "") + RowJson(*s.packet, s.list[i]);
    }
  }
  return Answer(json + "]");
}

// The description line counts of the list's files, in a buffer of the
// list's length.
const std::uint32_t* qr_line_counts() {
  Session& s = session();
  s.line_counts.clear();
  if (s.packet) {
    s.line_counts.reserve(s.list.size());
    for (const std::uint32_t record : s.list)
      s.line_counts.push_back(s.packet->file(record).desc_count);
  }
  return s.line_counts.data();
}

// The tagged files the packet lists, in the order they were tagged.
int qr_list_tagged() {
  Session& s = session();
  s.list.clear();
  s.folded_search.clear();
  if (!s.packet) return 0;
  for (const reader::Tag& tag : s.tags.tags()) {
    if (const auto record = FindTagged(*s.packet, tag)) s.list.push_back(*record);
  }
  return static_cast<int>(s.list.size());
}

// A date typed as YYYY-MM-DD as the packet stores dates; 0 for no date.
int qr_parse_date(const char* text) {
  return reader::ParseDate(text).value_or(0);
}

// Tags or untags a file by its record; 1 when it is now tagged.
int qr_toggle(int record) {
  Session& s = session();
  if (!s.packet) return 0;
  const reader::Tag tag = TagOf(s.packet->file(static_cast<std::uint32_t>(record)));
  s.tags.toggle(tag);
  return s.tags.contains(tag) ? 1 : 0;
}

int qr_untag_all() {
  session().tags = {};
  return 0;
}

// The tags as JSON: count, bytes, each tag.
int qr_tags() {
  return Answer(session().packet ? TagsJson(*session().packet) : "{}");
}

// The tag file's bytes, written by the reader's own tag file code; 0 bytes
// with no tags (the door refuses an empty file).
int qr_tag_file() {
  std::error_code error;
  std::filesystem::create_directories(kScratch.parent_path(), error);
  try {
    reader::WriteTagFile(kScratch, session().tags);
  } catch (const std::exception& failure) {
    return -Answer(failure.what());
  }
  std::ifstream in(kScratch, std::ios::binary);
  return Answer(
      std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// Takes tags from tag file bytes (as qr_tag_file gave them); 1 and the
// message for bytes that are no tag file.
int qr_load_tags(const char* bytes, int size) {
  std::error_code error;
  std::filesystem::create_directories(kScratch.parent_path(), error);
  {
    std::ofstream out(kScratch, std::ios::binary | std::ios::trunc);
    out.write(bytes, size);
  }
  try {
    session().tags = reader::ReadTagFile(kScratch);
  } catch (const reader::BadPacket& bad) {
    Answer(bad.what());
    return 1;
  }
  return 0;
}

}  // extern "C"
