// sample_bbs: writes a sample RemoteAccess set-up for the door and says how
// to run the door on it.
//
//   sample_bbs write DIR [options]   write the set-up, print the settings and the command
//   sample_bbs env DIR               print the settings for an existing set-up
//   sample_bbs offers DIR [options]  list the files the node's tag list offers
//   sample_bbs caller COMMAND...     run COMMAND with this terminal as a PC caller's
//   sample_bbs call-auto DIR -- COMMAND...  a scripted caller of the door's /A run
//   sample_bbs packet FILE_OR_DIR    list a packet's areas, files and descriptions
//   sample_bbs seeds DIR             the fuzz targets' seed inputs from a sample BBS
//
// A subcommand is one row of kCommands; options are rows of kOptions.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/path.h"
#include "tools/sample_bbs/auto_caller.h"
#include "tools/sample_bbs/caller_terminal.h"
#include "tools/sample_bbs/fuzz_seeds.h"
#include "tools/sample_bbs/large_bbs.h"
#include "tools/sample_bbs/packet_listing.h"
#include "tools/sample_bbs/sample_bbs.h"
#include "tools/sample_bbs/tag_list_reader.h"

namespace {

using sample_bbs::SampleOptions;

// What the words after a subcommand come to. Options that aren't given keep the defaults of
// SampleOptions.
struct Arguments {
  std::filesystem::path directory;
  SampleOptions options;
  bool quiet = false;
};

// Anything over 65535 is refused instead of being cut to 16 bits. stoul wraps "-1" to a huge
// value, so that fails the same test, and text without a number makes stoul itself throw.
std::uint16_t parse_u16(std::string_view text) {
  const unsigned long value = std::stoul(std::string(text));
  if (value > 65535) throw std::invalid_argument("number out of range: " + std::string(text));
  return static_cast<std::uint16_t>(value);
}

// One row drives both the parser and the help text. An empty value_name tells the parser to take
// no further word, and `apply` then gets an empty value.
struct Option {
  std::string_view flag;
  std::string_view value_name;  // "" = a switch without a value
  std::string_view help;
  std::function<void(Arguments&, std::string_view)> apply;
};

// A new option needs only a row here: parse finds it by its flag, and usage prints the rows in
// this order. An `apply` that dislikes its value throws, and main reports the message.
const std::vector<Option> kOptions = {
    {"--caller", "NAME", "caller name in EXITINFO.BBS and DORINFO1.DEF",
     [](Arguments& a, std::string_view v) { a.options.caller_name = v; }},
    {"--security", "LEVEL", "caller's security level (default 100)",
     [](Arguments& a, std::string_view v) { a.options.security_level = parse_u16(v); }},
    {"--method", "FBBS|FDB", "METHOD in QUIV.CFG",
     [](Arguments& a, std::string_view v) { a.options.method = v; }},
    {"--node", "N", "node number on the door's command line (0: a local call)",
     [](Arguments& a, std::string_view v) { a.options.node = v; }},
    {"--com", "N", "COM port in DORINFO1.DEF (default 1)",
     [](Arguments& a, std::string_view v) { a.options.com_port = parse_u16(v); }},
    {"--bbs", "NAME", "BBS name in DORINFO1.DEF",
     [](Arguments& a, std::string_view v) { a.options.bbs_name = v; }},
    {"--today", "YYYY-MM-DD", "the day the file dates count back from (default: today)",
     [](Arguments& a, std::string_view v) {
       a.options.today = sample_bbs::ParseIsoDate(v);
       if (!a.options.today) throw std::invalid_argument("not a date: " + std::string(v));
     }},
    {"--large", "AREASxFILES", "a large BBS for benchmarks instead of the sample areas",
     [](Arguments& a, std::string_view v) {
       // "200x50" splits at the first x into 200 areas of 50 files. The line length isn't passed,
       // so descriptions keep their natural length.
       const auto x = v.find('x');
       if (x == std::string_view::npos) throw std::invalid_argument("not AREASxFILES: " + std::string(v));
       a.options.areas = sample_bbs::LargeAreaSpecs(std::stoi(std::string(v.substr(0, x))),
                                                    std::stoi(std::string(v.substr(x + 1))));
     }},
    {"--no-exitinfo", "", "leave EXITINFO.BBS out (a local caller)",
     [](Arguments& a, std::string_view) { a.options.write_exitinfo = false; }},
    {"--quiet", "", "print only the settings, no explanations",
     [](Arguments& a, std::string_view) { a.quiet = true; }},
};

// The first word is taken as the directory whatever it looks like; the rest must be options. They
// are applied in order, so when one is given twice the later value replaces the earlier.
Arguments parse(std::span<char*> words) {
  if (words.empty()) throw std::invalid_argument("missing directory");
  Arguments arguments;
  arguments.directory = words[0];
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    const Option* option = nullptr;
    for (const auto& candidate : kOptions) {
      if (candidate.flag == word) option = &candidate;
    }
    if (option == nullptr) throw std::invalid_argument("unknown option " + std::string(word));
    std::string_view value;
    if (!option->value_name.empty()) {
      // Steps on to the value, so the loop doesn't read it as an option next. The value isn't
      // examined here: after "--caller", even "--quiet" is taken as the name. As the last word,
      // "--com" gives "--com needs N".
      if (++i == words.size()) throw std::invalid_argument(std::string(word) + " needs " + std::string(option->value_name));
      value = words[i];
    }
    option->apply(arguments, value);
  }
  return arguments;
}

// Prints shell export lines. Quoting the values keeps blanks and other special characters intact
// when a shell reads the output.
void print_environment(const sample_bbs::SampleBbs& bbs) {
  for (const auto& [name, value] : bbs.environment) std::cout << "export " << name << "=" << machine::shell_quote(value) << "\n";
}

void print_command(const sample_bbs::SampleBbs& bbs) {
  std::cout << "cd " << machine::shell_quote(bbs.cwd.string()) << " && quivdoor";
  for (const auto& arg : bbs.door_args) std::cout << " " << machine::shell_quote(arg);
  std::cout << "\n";
}

// The set-up is written before anything is printed, so a failure leaves no settings on standard
// output. The explanations start with "#", which makes them comments to a shell; --quiet drops
// them and keeps the settings and the command.
int write_command(std::span<char*> words) {
  const Arguments arguments = parse(words);
  const auto bbs = sample_bbs::WriteSampleBbs(arguments.directory, arguments.options);
  if (!arguments.quiet) std::cout << "# Sample BBS written to " << bbs.root.string() << ". Settings:\n";
  print_environment(bbs);
  if (!arguments.quiet) std::cout << "# The door, for the caller on COM" << arguments.options.com_port << ":\n";
  print_command(bbs);
  return 0;
}

// Uses DescribeSampleBbs where write_command uses WriteSampleBbs, then prints the settings in the
// same form.
int env_command(std::span<char*> words) {
  const Arguments arguments = parse(words);
  print_environment(sample_bbs::DescribeSampleBbs(arguments.directory, arguments.options));
  return 0;
}

int offers_command(std::span<char*> words) {
  const Arguments arguments = parse(words);
  std::cout << sample_bbs::FormatOffers(
      sample_bbs::ReadOffers(sample_bbs::DescribeSampleBbs(arguments.directory, arguments.options)));
  return 0;
}

int seeds_command(std::span<char*> words) {
  if (words.size() != 1) throw std::invalid_argument("seeds needs DIR");
  sample_bbs::WriteFuzzSeeds(words[0]);
  return 0;
}

// Has its own small parser, since what follows its options is another program's command line and
// must pass through untouched. "--receive in -- quivdoor /A" sets the directory to "in" and runs
// quivdoor with /A.
int caller_command(std::span<char*> words) {
  sample_bbs::CallerTransfers transfers;
  // Two words are required because both options take a value, read from words[1]. The loop ends at
  // the first word that is neither option, so later words that look alike belong to COMMAND.
  while (words.size() >= 2 && (std::string_view(words[0]) == "--receive" || std::string_view(words[0]) == "--reader")) {
    if (std::string_view(words[0]) == "--receive") {
      transfers.directory = words[1];
    } else {
      transfers.reader = words[1];
    }
    words = words.subspan(2);
  }
  // The "--" may be left out, but with it COMMAND can itself begin with a word such as "--reader".
  if (!words.empty() && std::string_view(words[0]) == "--") words = words.subspan(1);
  return sample_bbs::RunAsCaller(std::vector<std::string>(words.begin(), words.end()), transfers);
}

// Every handler has the same shape: it gets the words after the subcommand's name and returns the
// exit status of the process. Errors are thrown as exceptions, which main turns into a message.
struct Command {
  std::string_view name;
  std::string_view usage;
  int (*run)(std::span<char*> words);
};

const Command kCommands[] = {
    {"write", "write DIR [options]   writes a sample BBS into DIR", write_command},
    {"env", "env DIR               prints the settings for the sample BBS in DIR", env_command},
    {"offers", "offers DIR [options]  lists the files the node's tag list offers (area, name, size)",
     offers_command},
    {"caller", "caller [--receive DIR [--reader PROGRAM]] -- COMMAND...  runs COMMAND on a pty, this terminal\n"
               "                        as a CP437 caller (Ctrl-] hangs up); with DIR, rz answers the door's sender\n"
               "                        into DIR, PROGRAM opens what came, sz sends DIR's tag file at U",
     caller_command},
    {"call-auto", "call-auto DIR [--timeout S] -- COMMAND...  a scripted caller of the door's /A run; rz receives into DIR",
     sample_bbs::CallAutoCommand},
    {"packet", "packet FILE_OR_DIR    lists a packet (unpacked with 7z) or a directory of its three files",
     sample_bbs::PacketCommand},
    {"seeds", "seeds DIR             writes the fuzz targets' seed inputs (DIR/<target>/) from a sample BBS",
     seeds_command},
};

void usage() {
  std::cerr << "usage: sample_bbs COMMAND ...\n";
  for (const auto& command : kCommands) std::cerr << "  sample_bbs " << command.usage << "\n";
  std::cerr << "options:\n";
  for (const auto& option : kOptions) {
    std::string flag = std::string(option.flag);
    if (!option.value_name.empty()) flag += " " + std::string(option.value_name);
    // Pads to 24 columns so the help texts line up, or by a single blank when the flag is longer.
    // "--com N" is 7 characters and gets 17 blanks.
    flag.resize(std::max<std::size_t>(flag.size() + 1, 24), ' ');
    std::cerr << "  " << flag << option.help << "\n";
  }
}

}  // namespace

// Exit status 2 means the subcommand was missing or unknown, and the usage text is shown; 1 means
// a handler threw; otherwise the status is the handler's own.
int main(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return 2;
  }
  const std::string_view name = argv[1];
  for (const auto& command : kCommands) {
    if (command.name != name) continue;
    try {
      // Skips the program's name and the subcommand's. The check on argc above keeps the count
      // from going negative; it may be 0, so handlers must cope with an empty span.
      return command.run(std::span<char*>(argv + 2, static_cast<std::size_t>(argc - 2)));
    } catch (const std::exception& error) {
      std::cerr << "sample_bbs " << name << ": " << error.what() << "\n";
      return 1;
    }
  }
  usage();
  return 2;
}
