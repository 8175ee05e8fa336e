/*
 * Looks for the web page at two places derived from the program's path.
 */
#include "quivread/page_path.h"

#include <system_error>

namespace quivread {

std::vector<std::filesystem::path> PageCandidates(const std::filesystem::path& program) {
  const std::filesystem::path bin = program.parent_path();
  // For /usr/bin/quivread: /usr/bin/quivread.html, then /usr/share/quivread/quivread.html.
  return {bin / "quivread.html", (bin.parent_path() / "share" / "quivread" / "quivread.html").lexically_normal()};
}

std::optional<std::filesystem::path> FindPage(const std::filesystem::path& program) {
  for (const std::filesystem::path& candidate : PageCandidates(program)) {
    // The error code makes an unreachable candidate count as absent instead of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

}  // namespace quivread
