// Every #include of the project's own headers against what the including
// folder links in CMake: the layers of the code map, held on every build.
// The map (folder: the folders it may include) is written by CMake from the
// targets themselves, so a link added or dropped there changes what passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Layers = std::map<std::string, std::set<std::string>>;

Layers ReadLayers(const fs::path& file) {
  Layers layers;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::istringstream allowed(line.substr(colon + 1));
    std::set<std::string>& folders = layers[line.substr(0, colon)];
    for (std::string folder; allowed >> folder;) folders.insert(folder);
  }
  return layers;
}

std::string FolderOf(const fs::path& relative) {
  return relative.parent_path().generic_string();
}

// Where the compiler finds a quoted include: beside the including file first,
// then from the source tree's root. Empty when it is no file of ours.
std::string ResolveInclude(const fs::path& root, const fs::path& includer,
                           const std::string& name) {
  for (const fs::path& base : {includer.parent_path(), root}) {
    const fs::path candidate = (base / name).lexically_normal();
    if (fs::is_regular_file(candidate)) {
      return candidate.lexically_relative(root).generic_string();
    }
  }
  return {};
}

// Every offending include, one line each: "file includes header (folder
// links no target of that folder)".
std::vector<std::string> WrongIncludes(const fs::path& root, const Layers& layers) {
  static const std::regex include_line(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<std::string> wrong;
  for (const auto& [folder, allowed] : layers) {
    const fs::path directory = root / folder;
    if (!fs::is_directory(directory)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".h" && extension != ".cpp" && extension != ".c") continue;
      std::ifstream source(entry.path());
      std::string line;
      std::smatch match;
      while (std::getline(source, line)) {
        if (!std::regex_search(line, match, include_line)) continue;
        const std::string header = ResolveInclude(root, entry.path(), match[1]);
        if (header.empty()) continue;
        const std::string header_folder = FolderOf(header);
        if (allowed.count(header_folder) == 0) {
          wrong.push_back(entry.path().lexically_relative(root).generic_string() +
                          " includes " + header + " (" + folder +
                          " links no target of " + header_folder + ")");
        }
      }
    }
  }
  return wrong;
}

TEST(IncludeLayers, EveryFolderIncludesOnlyWhatItLinks) {
  const fs::path root = QUIV_SOURCE_DIR;
  const Layers layers = ReadLayers(QUIV_INCLUDE_LAYERS);
  // The map must know the layers it is meant to hold, or the check is empty.
  for (const char* folder : {"machine", "machine/host", "machine/dos", "machine/line",
                             "machine/console", "machine/process", "term", "door", "screens",
                             "packet", "transfer", "records", "reader", "quivdoor", "quivread"}) {
    EXPECT_TRUE(layers.count(folder)) << folder << " is missing from " << QUIV_INCLUDE_LAYERS;
  }
  std::string report;
  for (const std::string& line : WrongIncludes(root, layers)) report += line + "\n";
  EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
