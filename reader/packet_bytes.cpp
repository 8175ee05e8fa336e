#include "reader/packet_bytes.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include "reader/bad_packet.h"

namespace reader {
namespace {

// Far above the largest packet of the largest area table, and low enough that
// a small hostile archive cannot make the reader take all memory.
constexpr std::size_t kMaxMemberSize = std::size_t{512} << 20;

constexpr std::array<const char*, 3> kNames{"AREAS.DAT", "FILES.DAT", "DESC.DAT"};

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Which of the three files a name is (the last path part, any case).
std::optional<std::size_t> member_index(std::string_view name) {
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::string wanted = upper(name);
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (wanted == kNames[i]) return i;
  }
  return std::nullopt;
}

std::string* member(PacketBytes& bytes, std::size_t index) {
  return index == 0 ? &bytes.areas_dat : index == 1 ? &bytes.files_dat : &bytes.desc_dat;
}

void read_file(const std::filesystem::path& path, std::string& out, const std::string& label) {
  std::ifstream in(path, std::ios::binary);
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (!in || error) throw BadPacket(label + ": cannot read");
  if (size > kMaxMemberSize) throw BadPacket(label + ": larger than any packet file");
  out.resize(size);
  in.read(out.data(), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) throw BadPacket(label + ": cannot read");
}

PacketBytes read_directory(const std::filesystem::path& dir, const std::string& label) {
  PacketBytes bytes;
  bytes.label = label;
  std::array<std::optional<std::filesystem::path>, 3> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (!entry.is_regular_file(error)) continue;
    const auto index = member_index(entry.path().filename().string());
    // The exact spelling wins over another case of the same name.
    if (index && (!found[*index] || entry.path().filename() == kNames[*index])) {
      found[*index] = entry.path();
    }
  }
  if (error) throw BadPacket(label + ": cannot list the directory: " + error.message());
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (!found[i]) throw BadPacket(label + ": " + kNames[i] + " is missing");
    read_file(*found[i], *member(bytes, i), label + ": " + kNames[i]);
  }
  struct stat info {};
  if (::stat(found[0]->c_str(), &info) == 0) bytes.written = info.st_mtim.tv_sec;
  return bytes;
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

PacketBytes read_archive(const std::filesystem::path& path, const std::string& label) {
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  archive_read_support_filter_all(a.get());
  archive_read_support_format_all(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), 64 * 1024) != ARCHIVE_OK) {
    throw BadPacket(label + ": not an archive the reader knows (" +
                    archive_error_string(a.get()) + ")");
  }
  PacketBytes bytes;
  bytes.label = label;
  std::array<bool, 3> found{};
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      throw BadPacket(label + ": not an archive the reader knows (" +
                      archive_error_string(a.get()) + ")");
    }
    const char* name = archive_entry_pathname(entry);
    const auto index = name ? member_index(name) : std::nullopt;
    if (!index || archive_entry_filetype(entry) != AE_IFREG || found[*index]) continue;
    found[*index] = true;
    const std::string member_label = label + ": " + kNames[*index];
    std::string& out = *member(bytes, *index);
    if (archive_entry_size_is_set(entry)) {
      const auto size = archive_entry_size(entry);
      if (size < 0 || static_cast<std::uint64_t>(size) > kMaxMemberSize) {
        throw BadPacket(member_label + ": larger than any packet file");
      }
      out.reserve(static_cast<std::size_t>(size));
    }
    std::array<char, 64 * 1024> buffer;
    for (;;) {
      const la_ssize_t got = archive_read_data(a.get(), buffer.data(), buffer.size());
      if (got == 0) break;
      if (got < 0) {
        throw BadPacket(member_label + ": cannot unpack (" + archive_error_string(a.get()) + ")");
      }
      if (out.size() + static_cast<std::size_t>(got) > kMaxMemberSize) {
        throw BadPacket(member_label + ": larger than any packet file");
      }
      out.append(buffer.data(), static_cast<std::size_t>(got));
    }
    if (*index == 0) bytes.written = archive_entry_mtime(entry);
  }
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (!found[i]) throw BadPacket(label + ": " + kNames[i] + " is missing");
  }
  return bytes;
}

}  // namespace

PacketBytes ReadPacketBytes(const std::filesystem::path& packet) {
  const std::string label = packet.string();
  std::error_code error;
  const auto status = std::filesystem::status(packet, error);
  if (error || !std::filesystem::exists(status)) throw BadPacket(label + ": no such file");
  if (std::filesystem::is_directory(status)) return read_directory(packet, label);
  return read_archive(packet, label);
}

}  // namespace reader
