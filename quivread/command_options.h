#pragma once
// The reader's command line read with getopt_long: options anywhere on the
// line, before or after the command and its words ("--" ends them).

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quivread {

// A wrong command line: the message and the usage hint, exit 1.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Options {
  std::vector<std::string> words;  // the command first, when there is one
  bool json = false;
  bool force = false;
  bool help = false;
  bool version = false;
  bool html = false;  // --html: where the web page is
  std::optional<std::string> area;
  std::optional<std::string> newer;
  std::optional<std::string> out_dir;
  std::vector<std::string> given;  // the options as named, for the command's check
};

// Throws Refused for an unknown option or one without its value.
Options ParseOptions(const std::vector<std::string>& args);
// Throws Refused when an option was given that `command` does not take.
void CheckAllowed(const Options& options, const std::string& command,
                  const std::vector<std::string>& allowed);

}  // namespace quivread
