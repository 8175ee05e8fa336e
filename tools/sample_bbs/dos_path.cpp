/*
 * Turns a DOS path into a host path on a case-sensitive file system. ResolveDosPath picks a
 * starting directory from the drive letter or the leading separator, then walks the rest one
 * component at a time. Each component goes through find_entry in the directory reached so far, so
 * every level gets its own case-blind lookup.
 */
#include <cctype>
#include <system_error>

#include "tools/sample_bbs/sample_bbs.h"

namespace sample_bbs {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The entry of `directory` spelled `name`: exact first, then any case.
std::filesystem::path find_entry(const std::filesystem::path& directory, const std::string& name) {
  std::error_code error;
  if (std::filesystem::exists(directory / name, error)) return directory / name;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (same_ignoring_case(entry.path().filename().string(), name)) return entry.path();
  }
  // With no match, or a directory that can't be opened, the name is kept as spelled, so a path to
  // something that doesn't exist yet still comes out whole.
  return directory / name;
}

}  // namespace

std::filesystem::path ResolveDosPath(const std::map<char, std::filesystem::path>& drives,
                                     std::string_view dos_path) {
  std::filesystem::path host;
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':') {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    const auto drive = drives.find(letter);
    // An unknown drive gives an empty path, which callers can tell from a relative path, since
    // that starts at ".".
    if (drive == drives.end()) return {};
    host = drive->second;
    rest.remove_prefix(2);
  } else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    host = "/";
  } else {
    host = ".";
  }
  std::string component;
  // Doubled separators and the one after "C:" leave the component empty and are passed over. With
  // C mapped to /bbs, "C:\RA\NODE1" goes from /bbs to its RA entry, then to that entry's NODE1.
  auto flush = [&] {
    if (!component.empty()) host = find_entry(host, component);
    component.clear();
  };
  for (const char c : rest) {
    if (c == '\\' || c == '/') {
      flush();
    } else {
      component.push_back(c);
    }
  }
  // The last component has no separator after it, so it is looked up here.
  flush();
  return host;
}

}  // namespace sample_bbs
