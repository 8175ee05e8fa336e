#pragma once
// Archives written for a test through libarchive: members given as bytes or
// as a run of zero bytes (streamed, so a bomb of hundreds of MB costs no
// memory to make), in a format and a compression filter of libarchive's.

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace quiv_test {

struct ArchiveMember {
  std::string name;
  std::string bytes;
  std::size_t zeros_after = 0;  // zero bytes after `bytes`
};

// `format` as archive_write_set_format_by_name ("zip", "ustar"), `filter` as
// archive_write_add_filter_by_name ("none", "bzip2", "gzip").
// Every member dated `mtime` (seconds since 1970).
inline void WriteArchive(const std::filesystem::path& path, const std::string& format,
                         const std::string& filter, const std::vector<ArchiveMember>& members,
                         long long mtime = 1700000000) {
  archive* a = archive_write_new();
  auto check = [a](int status) {
    if (status < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(a));
  };
  check(archive_write_set_format_by_name(a, format.c_str()));
  if (filter != "none") check(archive_write_add_filter_by_name(a, filter.c_str()));
  check(archive_write_open_filename(a, path.c_str()));
  const std::string zeros(1 << 20, '\0');
  for (const ArchiveMember& m : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, m.name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(m.bytes.size() + m.zeros_after));
    archive_entry_set_mtime(entry, static_cast<time_t>(mtime), 0);
    check(archive_write_header(a, entry));
    archive_entry_free(entry);
    if (!m.bytes.empty()) archive_write_data(a, m.bytes.data(), m.bytes.size());
    for (std::size_t left = m.zeros_after; left > 0;) {
      const std::size_t piece = std::min(left, zeros.size());
      archive_write_data(a, zeros.data(), piece);
      left -= piece;
    }
  }
  check(archive_write_close(a));
  archive_write_free(a);
}

}  // namespace quiv_test
