#include "quivread/commands.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "quivread/browser.h"
#include "quivread/usage.h"
#include "reader/bad_packet.h"
#include "reader/packet.h"
#include "reader/search.h"
#include "reader/state_file.h"
#include "reader/tag_file.h"
#include "reader/tag_origin.h"
#include "reader/text.h"
#include "records/tag_record.h"

namespace quivread {
namespace {

using reader::Packet;

// A wrong command line: the message and the usage hint, exit 1.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A right command line asking for what the packet lacks: exit 1, no hint.
struct NotInPacket : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Options {
  std::vector<std::string> words;  // what is not an option
  bool json = false;
  bool force = false;
  std::optional<std::string> area;
  std::optional<std::string> newer;
  std::optional<std::string> out_dir;
};

Options parse(const std::vector<std::string>& args, std::initializer_list<std::string_view> allowed) {
  Options options;
  auto allows = [&](std::string_view option) {
    return std::find(allowed.begin(), allowed.end(), option) != allowed.end();
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw Refused(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--") {
      options.words.insert(options.words.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (arg.size() < 2 || arg[0] != '-' || !allows(arg)) {
      if (arg.size() >= 2 && arg[0] == '-') throw Refused("unknown option " + arg);
      options.words.push_back(arg);
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--force") {
      options.force = true;
    } else if (arg == "--area") {
      options.area = value();
    } else if (arg == "--newer") {
      options.newer = value();
    } else if (arg == "-o") {
      options.out_dir = value();
    }
  }
  return options;
}

std::uint32_t parse_area(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw Refused("not an area position: " + text);
  }
  const unsigned long value = std::stoul(text);
  if (value == 0 || value > 65535) throw Refused("not an area position: " + text);
  return static_cast<std::uint32_t>(value);
}

std::filesystem::path tag_directory(const Options& options, const std::filesystem::path& packet) {
  return options.out_dir ? std::filesystem::path(*options.out_dir) : reader::PacketDirectory(packet);
}

using reader::PadLeft;
using reader::PadRight;

int areas_command(const Options& options) {
  if (options.words.size() != 1) throw Refused("areas takes one PACKET");
  const Packet packet = Packet::Open(options.words[0]);
  if (options.json) {
    std::string out = "[";
    for (const reader::Area& area : packet.areas()) {
      if (out.size() > 1) out += ",";
      out += "\n  {\"position\": " + std::to_string(area.position) +
             ", \"name\": " + reader::JsonString(reader::Utf8(area.name)) +
             ", \"selected\": " + (area.selected ? "true" : "false") +
             ", \"files\": " + std::to_string(area.file_count) + "}";
    }
    std::cout << out << (out.size() > 1 ? "\n]\n" : "]\n");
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

void print_files(const Packet& packet, const reader::FileList& list, bool json) {
  if (json) {
    std::string out = "[";
    for (const std::uint32_t record : list) {
      const reader::FileEntry entry = packet.file(record);
      if (out.size() > 1) out += ",";
      out += "\n  {\"area\": " + std::to_string(entry.area) +
             ", \"name\": " + reader::JsonString(reader::Utf8(entry.name)) +
             ", \"size\": " + std::to_string(entry.size) +
             ", \"date\": \"" + reader::DateText(entry.date) + "\", \"description\": [";
      bool first = true;
      for (const std::string_view line : packet.description(entry)) {
        out += (first ? "" : ", ") + reader::JsonString(reader::Utf8(line));
        first = false;
      }
      out += "]}";
    }
    std::cout << out << (out.size() > 1 ? "\n]\n" : "]\n");
    return;
  }
  std::string out = "  Area  Name            Size  Date        Description\n";
  const std::string indent(6 + 2 + 12 + 2 + 6 + 2 + 10 + 2, ' ');
  for (const std::uint32_t record : list) {
    const reader::FileEntry entry = packet.file(record);
    out += PadLeft(std::to_string(entry.area), 6) + "  " + PadRight(reader::Utf8(entry.name), 12) +
           "  " + PadLeft(reader::SizeText(entry.size), 6) + "  " + reader::DateText(entry.date);
    const auto lines = packet.description(entry);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      out += (i == 0 ? std::string("  ") : indent) + reader::Utf8(lines[i]) + "\n";
    }
    if (lines.empty()) out += "\n";
  }
  std::cout << out;
}

int files_command(const Options& options) {
  if (options.words.size() != 1) throw Refused("files takes one PACKET");
  std::optional<std::uint16_t> newer;
  if (options.newer) {
    newer = reader::ParseDate(*options.newer);
    if (!newer) throw Refused("not a date (YYYY-MM-DD): " + *options.newer);
  }
  const std::uint32_t area = options.area ? parse_area(*options.area) : 0;
  const Packet packet = Packet::Open(options.words[0]);
  if (area != 0 && !packet.area(area)) throw NotInPacket("the packet has no area " + std::to_string(area));
  print_files(packet, reader::ListFiles(packet, area, newer), options.json);
  return kExitOk;
}

int search_command(const Options& options) {
  if (options.words.size() != 2) throw Refused("search takes a PACKET and a TEXT");
  const auto text = reader::Cp437(options.words[1]);
  const Packet packet = Packet::Open(options.words[0]);
  // A character the packet's code page lacks can be in none of its texts.
  print_files(packet, text ? reader::SearchFiles(packet, *text) : reader::FileList{}, options.json);
  return kExitOk;
}

struct Wanted {
  std::string spelled;  // as given, for messages
  std::uint32_t area;
  std::string name;     // CP437
};

std::vector<Wanted> parse_wanted(const std::vector<std::string>& words) {
  std::vector<Wanted> wanted;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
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
  const reader::Area* area = packet.area(wanted.area);
  if (!area) return std::nullopt;
  const std::string folded = reader::FoldCase(wanted.name);
  for (std::uint32_t i = 0; i < area->file_count; ++i) {
    const reader::FileEntry entry = packet.file(area->first_record + i);
    if (reader::FoldCase(entry.name) == folded) return std::string(entry.name);
  }
  return std::nullopt;
}

int tag_command(const Options& options, bool tagging) {
  if (options.words.size() < 2) throw Refused(std::string(tagging ? "tag" : "untag") + " takes a PACKET and N:NAME...");
  const std::vector<Wanted> wanted = parse_wanted(options.words);
  const Packet packet = Packet::Open(options.words[0]);
  const auto path = reader::TagFilePath(tag_directory(options, options.words[0]), packet.bbs_name());
  reader::TagSet tags = reader::ReadTagFile(path);
  const auto state_file = reader::StateFilePath();
  // A tag file another packet left (of this BBS or one named alike) is not
  // added to: its tags are of files fetched already, or not this BBS's.
  const auto origin_file = reader::OriginFilePath(state_file);
  const reader::TagOrigin mine{std::string(packet.bbs_name()), packet.written()};
  const auto origin = reader::LoadOrigin(origin_file, path);
  const auto owner = reader::JudgeTagFile(origin, mine, reader::FileTime(path));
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
  std::optional<reader::TagSet> kept = reader::LoadTags(state_file, key);
  for (const Wanted& w : wanted) {
    std::optional<std::string> name = packet_name(packet, w);
    if (tagging) {
      if (!name && !options.force) {
        throw NotInPacket(w.spelled + ": area " + std::to_string(w.area) + " of the packet lists no such file");
      }
      if (!name && w.name.size() > records::kTagNameField) throw Refused(w.spelled + ": longer than a file name");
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
      const reader::Tag tag = *at;
      return set.remove(tag);
    };
    const bool in_file = untag(tags);
    const bool in_state = kept && untag(*kept);
    if (!in_file && !in_state) std::cerr << "quivread: " << w.spelled << " is not tagged\n";
  }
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

int tags_command(const Options& options) {
  if (options.words.size() != 1) throw Refused("tags takes one TAGFILE");
  if (!std::filesystem::exists(options.words[0])) {
    throw reader::BadPacket(options.words[0] + ": no such file");
  }
  const reader::TagSet tags = reader::ReadTagFile(options.words[0]);
  if (options.json) {
    std::string out = "[";
    for (const reader::Tag& tag : tags.tags()) {
      if (out.size() > 1) out += ",";
      out += "\n  {\"area\": " + std::to_string(tag.area) + ", \"name\": " +
             reader::JsonString(reader::Utf8(tag.name)) + "}";
    }
    std::cout << out << (out.size() > 1 ? "\n]\n" : "]\n");
    return kExitOk;
  }
  std::cout << "  Area  Name\n";
  for (const reader::Tag& tag : tags.tags()) {
    std::cout << PadLeft(std::to_string(tag.area), 6) << "  " << reader::Utf8(tag.name) << "\n";
  }
  return kExitOk;
}

int dispatch(const std::vector<std::string>& args) {
  if (args.empty()) throw Refused("name a PACKET or a command");
  const std::string& command = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return kExitOk;
  }
  if (command == "--version") {
    std::cout << kVersion;
    return kExitOk;
  }
  if (command == "areas") return areas_command(parse(rest, {"--json"}));
  if (command == "files") return files_command(parse(rest, {"--json", "--area", "--newer"}));
  if (command == "search") return search_command(parse(rest, {"--json"}));
  if (command == "tag") return tag_command(parse(rest, {"-o", "--force"}), true);
  if (command == "untag") return tag_command(parse(rest, {"-o"}), false);
  if (command == "tags") return tags_command(parse(rest, {"--json"}));
  const Options options = parse(args, {});
  if (options.words.size() != 1) throw Refused("unknown command " + command);
  return Browse(options.words[0]);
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
