/*
 * Turns an argument list into an Options value and refuses the options a command does not take.
 * ParseOptions hands getopt_long an argv built over its own copies of the arguments, and records
 * an option's value as well as, in `given`, its spelling. CheckAllowed compares that record with a
 * command's list, so it runs after parsing, once the command is known.
 */
#include "quivread/command_options.h"

#include <getopt.h>

#include <algorithm>

namespace quivread {

Options ParseOptions(const std::vector<std::string>& args) {
  static const option kLong[] = {
      {"json", no_argument, nullptr, 'j'},     {"force", no_argument, nullptr, 'f'},
      {"area", required_argument, nullptr, 'a'}, {"newer", required_argument, nullptr, 'n'},
      {"help", no_argument, nullptr, 'h'},     {"version", no_argument, nullptr, 'V'},
      {"html", no_argument, nullptr, 'H'},
      {nullptr, 0, nullptr, 0},
  };
  // getopt_long starts at argv[1], so a program name must fill the first place. argv points into
  // these strings, so the vector must not grow once the pointers are taken.
  std::vector<std::string> copies{"quivread"};
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Options options;
  optind = 0;  // a fresh scan (GNU)
  opterr = 0;
  for (;;) {
    int index = -1;
    // The leading colon makes a missing value come back as ':' instead of '?', which keeps the two
    // Refused messages apart.
    const int c = getopt_long(static_cast<int>(copies.size()), argv.data(), ":o:h", kLong, &index);
    if (c == -1) break;
    const std::string seen = optind > 0 && optind <= static_cast<int>(copies.size()) ? argv[optind - 1] : "";
    switch (c) {
      case 'j': options.json = true; options.given.push_back("--json"); break;
      case 'f': options.force = true; options.given.push_back("--force"); break;
      case 'a': options.area = optarg; options.given.push_back("--area"); break;
      case 'n': options.newer = optarg; options.given.push_back("--newer"); break;
      case 'o': options.out_dir = optarg; options.given.push_back("-o"); break;
      case 'h': options.help = true; break;
      case 'V': options.version = true; break;
      case 'H': options.html = true; break;
      case ':': throw Refused(seen + " needs a value");
      default: throw Refused("unknown option " + seen);
    }
  }
  // getopt_long has moved the words after the options, in argv.
  for (int i = optind; i < static_cast<int>(copies.size()); ++i) options.words.push_back(argv[i]);
  return options;
}

void CheckAllowed(const Options& options, const std::string& command,
                  const std::vector<std::string>& allowed) {
  for (const std::string& option : options.given) {
    if (std::find(allowed.begin(), allowed.end(), option) == allowed.end()) {
      throw Refused(command + " takes no " + option);
    }
  }
}

}  // namespace quivread
