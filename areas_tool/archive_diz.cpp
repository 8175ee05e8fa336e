#include "areas_tool/archive_diz.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string_view>

namespace areas_tool {
namespace {

struct ArchiveCloser {
  void operator()(archive* reader) const { archive_read_free(reader); }
};

bool IsTopLevelDiz(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  constexpr std::string_view kName = "FILE_ID.DIZ";
  if (path.size() != kName.size()) return false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kName[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadFileIdDiz(const std::filesystem::path& archive_path) {
  std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
  if (!reader) return std::nullopt;
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_all(reader.get());
  if (archive_read_open_filename(reader.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    return std::nullopt;
  }
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr || !IsTopLevelDiz(name) || archive_entry_filetype(entry) != AE_IFREG) {
      continue;
    }
    std::string text(kDizReadLimit, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      const la_ssize_t n = archive_read_data(reader.get(), text.data() + got, text.size() - got);
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return text;
  }
  return std::nullopt;
}

}  // namespace areas_tool
