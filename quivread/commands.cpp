/*
 * Runs one command line from its arguments to an exit code. Run calls dispatch, which parses the
 * options, picks a command by the first word and checks the options against it; a lone word that
 * is no command goes to the full-screen reader. The command functions check their words before
 * opening a packet and throw on failure, which Run turns into a message on standard error and an
 * exit code. Tags live both in a tag file and in the state file shared with the full-screen
 * reader: the listings read them, and tag_command changes the two together.
 */
#include "quivread/commands.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "machine/host/installed_file.h"
#include "quivread/browser.h"
#include "quivread/command_options.h"
#include "quivread/usage.h"
#include "reader/bad_packet.h"
#include "reader/packet.h"
#include "reader/search.h"
#include "reader/new_files.h"
#include "reader/state_file.h"
#include "reader/tag_file.h"
#include "reader/tag_origin.h"
#include "reader/text.h"
#include "records/tag_record.h"

namespace quivread {
namespace {

using reader::Packet;

// A right command line asking for what the packet lacks: exit 1, no hint.
struct NotInPacket : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::uint32_t parse_area(const std::string& text) {
  // At most five digits keeps stoul far from overflow and leaves signs and spaces refused. "70000"
  // gets past this test and fails the range test below; "00012" is accepted as 12.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw Refused("not an area position: " + text);
  }
  const unsigned long value = std::stoul(text);
  // Two callers lean on this range: files_command uses 0 to mean that no area was given, and
  // tag_command narrows the value to 16 bits without loss.
  if (value == 0 || value > 65535) throw Refused("not an area position: " + text);
  return static_cast<std::uint32_t>(value);
}

std::filesystem::path tag_directory(const Options& options, const std::filesystem::path& packet) {
  return options.out_dir ? std::filesystem::path(*options.out_dir) : reader::PacketDirectory(packet);
}

using reader::PadLeft;
using reader::PadRight;

using Json = nlohmann::ordered_json;

std::string written_text(long long written) {
  const std::time_t time = static_cast<std::time_t>(written);
  std::tm utc{};
  // UTC, to agree with the literal Z in the format; a `written` of 0 gives 1970-01-01T00:00:00Z.
  // gmtime_r fills the caller's struct, not a static one.
  gmtime_r(&time, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return stamp;
}

// Packet text for JSON: CP437 as UTF-8 (the library escapes what it must).
std::string json_text(std::string_view cp437) { return reader::Utf8(cp437); }

// A JSON list one object a line, each written as it comes; `head` (an
// object or null) puts the list into it under `key`.
class JsonList {
 public:
  JsonList(std::ostream& out, const Json& head = nullptr, const char* key = nullptr) : out_(out), nested_(!head.is_null()) {
    if (nested_) {
      // The head's closing brace is cut off so that the list can become its last field. A head of
      // {"files":2,"bytes":300} with the key "tags" is written as {"files":2,"bytes":300,"tags":[
      // and the destructor supplies the brace. An empty head needs no comma before the key.
      const std::string fields = head.dump();
      out_ << fields.substr(0, fields.size() - 1) << (head.empty() ? "" : ",") << Json(key).dump() << ":";
    }
    out_ << "[";
  }
  void add(const Json& item) {
    // The separator goes in front of an item, since add cannot know whether another will follow;
    // this way no comma is left after the last one.
    out_ << (first_ ? "\n  " : ",\n  ") << item.dump();
    first_ = false;
  }
  // Closing happens on destruction, so the list must go out of scope before anything else is
  // written to the stream. A list without items closes on the same line, as [].
  ~JsonList() { out_ << (first_ ? "]" : "\n]") << (nested_ ? "}\n" : "\n"); }

 private:
  std::ostream& out_;
  bool nested_;
  bool first_ = true;
};

int areas_command(const Options& options) {
  if (options.words.size() != 2) throw Refused("areas takes one PACKET");
  const Packet packet = Packet::Open(options.words[1]);
  if (options.json) {
    // The list closes when the return below leaves this block, after the last area has been added.
    JsonList areas(std::cout, {{"bbs", json_text(packet.bbs_name())}, {"caller", json_text(packet.caller_name())},
                               {"written", written_text(packet.written())}}, "areas");
    for (const reader::Area& area : packet.areas()) {
      areas.add({{"position", area.position}, {"name", json_text(area.name)},
                 {"selected", area.selected}, {"files", area.file_count}});
    }
    return kExitOk;
  }
  std::cout << "BBS: " << reader::Utf8(packet.bbs_name()) << "    caller: "
            << reader::Utf8(packet.caller_name()) << "\n\n";
  std::cout << "  Area  Chosen   Files  Name\n";
  for (const reader::Area& area : packet.areas()) {
    std::cout << PadLeft(std::to_string(area.position), 6) << "  "
              << PadRight(area.selected ? "yes" : "", 6) << PadLeft(std::to_string(area.file_count), 8)
              << "  " << reader::Utf8(area.name) << "\n";
  }
  return kExitOk;
}

// The tags the full-screen reader keeps for the packet, else its tag file's
// when that was written for it.
reader::TagSet packet_tags(const Packet& packet, const std::filesystem::path& packet_path) {
  const auto state_file = reader::StateFilePath();
  // A set kept in the state file wins even when it is empty: the optional tells "no tags left"
  // from "nothing kept", and only the latter falls through to the tag file.
  if (auto kept = reader::LoadTags(state_file, reader::PacketKey(packet.bbs_name(), packet.written()))) {
    return *kept;
  }
  const auto path = reader::TagFilePath(reader::PacketDirectory(packet_path), packet.bbs_name());
  const reader::TagOrigin mine{std::string(packet.bbs_name()), packet.written()};
  // The tag file's path depends on the directory and the BBS name, not on the packet, so a later
  // packet of the same BBS can find an earlier one's file there. Its tags count only when the
  // recorded origin and the file's time show that it belongs to this packet.
  if (reader::JudgeTagFile(reader::LoadOrigin(reader::OriginFilePath(state_file), path), mine,
                           reader::FileTime(path)) != reader::TagFileOwner::kThisPacket) {
    return {};
  }
  try {
    return reader::ReadTagFile(path);
  } catch (const reader::BadPacket&) {
    // An unreadable tag file costs a listing its tag marks and nothing more. tag_command lets the
    // same exception through, because it is about to rewrite that file.
    return {};
  }
}

// One file a line (or one JSON object a line), written as it is made: the
// first line comes at once and memory stays that of the packet.
void print_files(const Packet& packet, const reader::FileList& list, bool json, const reader::TagSet& tags) {
  // As the full screen marks them; it keeps the same record of the packets seen.
  const reader::NewFiles news(packet, reader::StateFilePath());
  std::ostream& out = std::cout;
  if (json) {
    JsonList files(out);
    for (const std::uint32_t record : list) {
      const reader::FileEntry entry = packet.file(record);
      // Null when the packet has no such area; the entry is then listed with an empty area_name
      // and is not marked new.
      const reader::Area* area = packet.area(entry.area);
      Json lines = Json::array();
      for (const std::string_view line : packet.description(entry)) lines.push_back(json_text(line));
      files.add({{"area", entry.area}, {"area_name", area ? json_text(area->name) : ""},
                 {"name", json_text(entry.name)}, {"size", entry.size}, {"date", reader::DateText(entry.date)},
                 {"tagged", tags.contains({entry.area, std::string(entry.name)})},
                 {"new", area && news.is_new(*area, entry)}, {"description", lines}});
    }
    return;
  }
  out << "  Area  Name            Size  Date        Description\n";
  // The widths of the columns before the description, with the two-space gaps after them: 42 in
  // all. Further description lines start under the first one, so a change to a column must be made
  // here, in the header and in the row below.
  const std::string indent(6 + 2 + 12 + 2 + 6 + 2 + 10 + 2, ' ');
  for (const std::uint32_t record : list) {
    const reader::FileEntry entry = packet.file(record);
    out << PadLeft(std::to_string(entry.area), 6) << "  " << PadRight(reader::Utf8(entry.name), 12) << "  "
        << PadLeft(reader::SizeText(entry.size), 6) << "  " << reader::DateText(entry.date);
    const auto lines = packet.description(entry);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      out << (i == 0 ? "  " : indent) << reader::Utf8(lines[i]) << "\n";
    }
    // The description loop ends the row's line, so a file without a description needs its own line
    // end.
    if (lines.empty()) out << "\n";
  }
}

int files_command(const Options& options) {
  if (options.words.size() != 2) throw Refused("files takes one PACKET");
  std::optional<std::uint16_t> newer;
  // The date and the area number are checked before the packet is opened, so a mistyped one is
  // reported as a wrong command line even if the packet cannot be read.
  if (options.newer) {
    newer = reader::ParseDate(*options.newer);
    if (!newer) throw Refused("not a date (YYYY-MM-DD): " + *options.newer);
  }
  const std::uint32_t area = options.area ? parse_area(*options.area) : 0;
  const Packet packet = Packet::Open(options.words[1]);
  // Whether the area exists can be told only from the packet, hence NotInPacket and no usage hint.
  // An area of 0 means no --area was given and skips the test.
  if (area != 0 && !packet.area(area)) throw NotInPacket("the packet has no area " + std::to_string(area));
  print_files(packet, reader::ListFiles(packet, area, newer), options.json, packet_tags(packet, options.words[1]));
  return kExitOk;
}

int search_command(const Options& options) {
  if (options.words.size() != 3) throw Refused("search takes a PACKET and a TEXT");
  // Empty when the text has a character CP437 lacks. The search then lists nothing and still
  // returns kExitOk, as one without hits does.
  const auto text = reader::Cp437(options.words[2]);
  const Packet packet = Packet::Open(options.words[1]);
  // A character the packet's code page lacks can be in none of its texts.
  print_files(packet, text ? reader::SearchFiles(packet, *text) : reader::FileList{}, options.json,
              packet_tags(packet, options.words[1]));
  return kExitOk;
}

// One N:NAME word of the tag and untag commands, taken apart but not yet looked up in the packet.
struct Wanted {
  std::string spelled;  // as given, for messages
  std::uint32_t area;
  std::string name;     // CP437
};

// Goes through all the words before tag_command opens the packet, so one malformed word stops the
// command before any tag is changed.
std::vector<Wanted> parse_wanted(const std::vector<std::string>& words) {
  std::vector<Wanted> wanted;
  // words[0] is the command and words[1] the packet.
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string& word = words[i];
    // The first colon divides the word, so a name may hold colons itself: "3:A:B" is the file
    // "A:B" in area 3.
    const auto colon = word.find(':');
    if (colon == std::string::npos) throw Refused("not N:NAME: " + word);
    const auto name = reader::Cp437(word.substr(colon + 1));
    if (!name || name->empty()) throw Refused("not a file name: " + word);
    wanted.push_back({word, parse_area(word.substr(0, colon)), *name});
  }
  if (wanted.empty()) throw Refused("name at least one N:NAME");
  return wanted;
}

// The packet's own spelling of a wanted file, found ignoring case.
std::optional<std::string> packet_name(const Packet& packet, const Wanted& wanted) {
  // An unknown area and an unlisted file both give nullopt; tag_command asks for the area again to
  // word its message.
  const reader::Area* area = packet.area(wanted.area);
  if (!area) return std::nullopt;
  const std::string folded = reader::FoldCase(wanted.name);
  // An area's files are consecutive records: with first_record 40 and file_count 3 they are 40, 41
  // and 42. The first name that matches wins.
  for (std::uint32_t i = 0; i < area->file_count; ++i) {
    const reader::FileEntry entry = packet.file(area->first_record + i);
    if (reader::FoldCase(entry.name) == folded) return std::string(entry.name);
  }
  return std::nullopt;
}

// Reads the tag file and the state file's tags, changes both sets in memory and writes them only
// after the last name. If a name is refused halfway, the exception leaves before the writes, and
// neither place holds part of the change.
int tag_command(const Options& options, bool tagging) {
  if (options.words.size() < 3) throw Refused(std::string(tagging ? "tag" : "untag") + " takes a PACKET and N:NAME...");
  const std::vector<Wanted> wanted = parse_wanted(options.words);
  const Packet packet = Packet::Open(options.words[1]);
  const auto path = reader::TagFilePath(tag_directory(options, options.words[1]), packet.bbs_name());
  reader::TagSet tags = reader::ReadTagFile(path);
  const auto state_file = reader::StateFilePath();
  // A tag file another packet left (of this BBS or one named alike) is not
  // added to: its tags are of files fetched already, or not this BBS's.
  const auto origin_file = reader::OriginFilePath(state_file);
  const reader::TagOrigin mine{std::string(packet.bbs_name()), packet.written()};
  const auto origin = reader::LoadOrigin(origin_file, path);
  const auto owner = reader::JudgeTagFile(origin, mine, reader::FileTime(path));
  // An empty set has nothing to drop, so the message is left out. kOtherBbs must come only with a
  // loaded origin, since the message reads the BBS name from it.
  if (owner != reader::TagFileOwner::kThisPacket && !tags.empty()) {
    std::cerr << "quivread: " << path.string() << " held the tags of "
              << (owner == reader::TagFileOwner::kOtherBbs ? reader::Utf8(origin->bbs_name)
                                                           : std::string("another packet of this BBS"))
              << "; it now holds this packet's only\n";
    tags = {};
  }
  // The full-screen reader's tags of this packet, when it has any, take the
  // same change: opened again, it shows what the tag file holds.
  const std::string key = reader::PacketKey(packet.bbs_name(), packet.written());
  // Without a value when the state file holds no tags for this packet; such a set is then neither
  // changed nor saved, so this command does not start one.
  std::optional<reader::TagSet> kept = reader::LoadTags(state_file, key);
  for (const Wanted& w : wanted) {
    std::optional<std::string> name = packet_name(packet, w);
    if (tagging) {
      // --force lets through a name the packet does not list, as well as an area it does not have.
      if (!name && !options.force) {
        throw NotInPacket(w.spelled + ": " + (packet.area(w.area) ? "area " + std::to_string(w.area) + " lists no such file"
                                                                  : "the packet has no area " + std::to_string(w.area)));
      }
      // Only a name the packet does not supply needs its length checked. CP437 takes one byte a
      // character, so size() is the length the field has to hold.
      if (!name && w.name.size() > records::kTagNameField) throw Refused(w.spelled + ": longer than a file name");
      // The packet's spelling is preferred to the typed one: if area 3 lists README.TXT,
      // "3:readme.txt" is tagged as README.TXT. tags_command relies on this, as it compares names
      // exactly.
      const reader::Tag tag{static_cast<std::uint16_t>(w.area), name ? *name : w.name};
      tags.add(tag);
      if (kept) kept->add(tag);
      continue;
    }
    // Untagging matches the spelling tagged, in any case, in the tag file
    // and in the full-screen reader's tags alike.
    auto untag = [&w](reader::TagSet& set) {
      const auto& list = set.tags();
      const auto at = std::find_if(list.begin(), list.end(), [&](const reader::Tag& t) {
        return t.area == w.area && reader::FoldCase(t.name) == reader::FoldCase(w.name);
      });
      if (at == list.end()) return false;
      // A copy, so that the argument does not depend on the list it was found in while remove
      // changes the set.
      const reader::Tag tag = *at;
      return set.remove(tag);
    };
    // Two separate statements, so that the second set is searched even when the first held the
    // tag. Joined with ||, they would leave the tag in the full-screen reader's set.
    const bool in_file = untag(tags);
    const bool in_state = kept && untag(*kept);
    if (!in_file && !in_state) std::cerr << "quivread: " << w.spelled << " is not tagged\n";
  }
  // The origin is saved after the tag file because ownership is later judged by the file's time
  // too. If the write throws, the origin and the full-screen reader's tags stay as they were.
  reader::WriteTagFile(path, tags);
  reader::SaveOrigin(origin_file, path, mine);
  if (kept) reader::SaveTags(state_file, key, *kept);
  if (tags.empty()) {
    std::cout << "no tags left; " << path.string() << " removed\n";
  } else {
    std::cout << path.string() << "\n";
  }
  return kExitOk;
}

// `tags TAGFILE`, or `tags PACKET TAGFILE` with each file's size from the
// packet and the total.
int tags_command(const Options& options) {
  if (options.words.size() != 2 && options.words.size() != 3) {
    throw Refused("tags takes a TAGFILE, or a PACKET and a TAGFILE");
  }
  // The tag file is the last word in both forms, with a packet before it or without.
  const std::string& tag_path = options.words.back();
  // A tag file named outright must exist. BadPacket makes this exit code 2, as for one that cannot
  // be read.
  if (!std::filesystem::exists(tag_path)) throw reader::BadPacket(tag_path + ": no such file");
  std::optional<Packet> packet;
  if (options.words.size() == 3) packet = Packet::Open(options.words[1]);
  const reader::TagSet tags = reader::ReadTagFile(tag_path);
  // The size of a tagged file, when the packet lists it.
  auto size_of = [&packet](const reader::Tag& tag) -> std::optional<std::uint32_t> {
    // Without a packet, or when it lacks the tag's area, `area` is null and the loop does not run.
    // Names are compared exactly here, not with the case folded as in packet_name.
    const reader::Area* area = packet ? packet->area(tag.area) : nullptr;
    for (std::uint32_t i = 0; area && i < area->file_count; ++i) {
      const reader::FileEntry entry = packet->file(area->first_record + i);
      if (entry.name == tag.name) return entry.size;
    }
    return std::nullopt;
  };
  // Sizes are 32-bit, but their sum may not be: two files of 3,000,000,000 bytes make
  // 6,000,000,000, above the 32-bit limit of 4,294,967,295.
  std::uint64_t total = 0;
  if (options.json) {
    // In JSON the total stands in the head, before the list, so the sizes have to be added up in a
    // pass of their own. The text form prints its total last and adds as it goes.
    for (const reader::Tag& tag : tags.tags()) total += size_of(tag).value_or(0);
    const Json head = packet ? Json{{"bbs", json_text(packet->bbs_name())}, {"files", tags.size()}, {"bytes", total}}
                             : Json(nullptr);
    JsonList list(std::cout, head, "tags");
    for (const reader::Tag& tag : tags.tags()) {
      Json item = {{"area", tag.area}, {"name", json_text(tag.name)}};
      if (packet) {
        const auto size = size_of(tag);
        // A null size means that the packet does not list the file. Without a packet the item has
        // no size field at all.
        item["size"] = size ? Json(*size) : Json(nullptr);
      }
      list.add(item);
    }
    return kExitOk;
  }
  total = 0;
  std::cout << (packet ? "  Area  Name                Size\n" : "  Area  Name\n");
  for (const reader::Tag& tag : tags.tags()) {
    std::cout << PadLeft(std::to_string(tag.area), 6) << "  ";
    if (!packet) {
      std::cout << reader::Utf8(tag.name) << "\n";
      continue;
    }
    const auto size = size_of(tag);
    total += size.value_or(0);
    std::cout << PadRight(reader::Utf8(tag.name), 12) << "  "
              << PadLeft(size ? std::to_string(*size) : "not in the packet", 10) << "\n";
  }
  if (packet) std::cout << tags.size() << (tags.size() == 1 ? " file, " : " files, ") << total << " bytes\n";
  return kExitOk;
}

// The path of the reader's web page, for callers on other systems.
int html_command() {
  std::error_code error;
  // /proc/self/exe is Linux's link to the running program. With the error_code form a failed read
  // gives an empty path instead of throwing, and the search goes on with that.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (const auto page = machine::host::FindInstalledFile(program, "quivread", "quivread.html")) {
    std::cout << page->string() << "\n";
    return kExitOk;
  }
  throw Refused("quivread.html is not installed (looked at " +
                machine::host::CandidatesText(
                    machine::host::InstalledFileCandidates(program, "quivread", "quivread.html")) +
                ")");
}

// Help comes first, then the version, then --html, all before any word is looked at, so `--help`
// answers even beside an unknown command.
int dispatch(const std::vector<std::string>& args) {
  const Options options = ParseOptions(args);
  if (options.help) {
    std::cout << kUsage;
    return kExitOk;
  }
  if (options.version) {
    std::cout << kVersion;
    return kExitOk;
  }
  if (options.html) {
    CheckAllowed(options, "--html", {});
    return html_command();
  }
  if (options.words.empty()) throw Refused("name a PACKET or a command");
  const std::string& command = options.words[0];
  if (command == "areas") {
    CheckAllowed(options, command, {"--json"});
    return areas_command(options);
  }
  if (command == "files") {
    CheckAllowed(options, command, {"--json", "--area", "--newer"});
    return files_command(options);
  }
  if (command == "search") {
    CheckAllowed(options, command, {"--json"});
    return search_command(options);
  }
  if (command == "tag" || command == "untag") {
    // --force belongs to tag alone: untag does not need the packet to list the name.
    CheckAllowed(options, command,
                 command == "tag" ? std::vector<std::string>{"-o", "--force"} : std::vector<std::string>{"-o"});
    return tag_command(options, command == "tag");
  }
  if (command == "tags") {
    CheckAllowed(options, command, {"--json"});
    return tags_command(options);
  }
  // A single unknown word is taken as a packet's path, and two or more as a mistyped command. A
  // packet file named like a command, say "tags", has to be given as "./tags".
  if (options.words.size() != 1) throw Refused("unknown command " + command);
  CheckAllowed(options, "the full-screen reader", {});
  return Browse(command);
}

}  // namespace

int Run(const std::vector<std::string>& args) {
  try {
    return dispatch(args);
  } catch (const Refused& refused) {
    std::cerr << "quivread: " << refused.what() << "\nTry 'quivread --help'.\n";
    return kExitRefused;
  } catch (const NotInPacket& missing) {
    std::cerr << "quivread: " << missing.what() << "\n";
    return kExitRefused;
  } catch (const reader::BadPacket& bad) {
    std::cerr << "quivread: " << bad.what() << "\n";
    return kExitBadPacket;
  } catch (const std::exception& failure) {
    std::cerr << "quivread: " << failure.what() << "\n";
    return kExitRefused;
  }
}

}  // namespace quivread
