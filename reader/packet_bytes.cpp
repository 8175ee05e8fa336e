/*
 * Loads a packet's three members into memory, from a directory or an archive, and throws BadPacket
 * when one of them is missing or cannot be read. ReadPacketBytes picks the route by what the path
 * is; ReadPacketArchive goes straight to read_archive. Both routes number the members by their
 * place in kNames and ask MemberLimit how much of each to keep, handing it the previous member
 * when that has already been read. The archive route also charges what it unpacks to one
 * UnpackBudget shared by all entries.
 */
#include "reader/packet_bytes.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include "reader/bad_packet.h"
#include "reader/member_limits.h"

namespace reader {
namespace {

// The place in this array is the member index used throughout: member() and the arrays of found
// and read members follow the same order, and index 0 carries the size refusal and the packet's
// date.
constexpr std::array<const char*, 3> kNames{"AREAS.DAT", "FILES.DAT", "DESC.DAT"};

std::string upper(std::string_view text) {
  std::string result(text);
  // toupper is undefined for negative values, and a name may hold bytes above 0x7F, hence the step
  // through unsigned char.
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Which of the three files a name is (the last path part, any case).
std::optional<std::size_t> member_index(std::string_view name) {
  // Both separators count, so PKT\areas.dat and pkt/AREAS.DAT both give index 0.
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

// Where a member depends on the one before it (see member_limits.h).
const std::string* earlier_member(PacketBytes& bytes, std::size_t index, const std::array<bool, 3>& read) {
  return index > 0 && read[index - 1] ? member(bytes, index - 1) : nullptr;
}

// Only AREAS.DAT is refused when it passes its limit; the others are cut
// where no record reaches.
void check_areas_size(std::size_t index, std::uint64_t size, std::uint64_t limit,
                      const std::string& label) {
  if (index == 0 && size > limit) {
    throw BadPacket(label + ": more areas than a tag record can number (" + std::to_string(size) +
                    " bytes)");
  }
}

std::string too_large(const std::string& label) {
  return label + ": unpacks to far more than a packet of its size holds";
}

void read_file(const std::filesystem::path& path, std::string& out, const std::string& label,
               std::size_t index, std::uint64_t limit) {
  std::error_code error;
  const auto whole = std::filesystem::file_size(path, error);
  if (error) throw BadPacket(label + ": cannot read");
  check_areas_size(index, whole, limit, label);
  // AREAS.DAT has passed the check above, so this shortens only the other two members.
  const auto size = std::min<std::uint64_t>(whole, limit);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BadPacket(label + ": cannot read");
  out.resize(size);
  in.read(out.data(), static_cast<std::streamsize>(size));
  // A file that shrank after its size was taken gives fewer bytes than asked for and is refused,
  // not left padded with zeros.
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
  }
  // The members are read in index order, so from the second on MemberLimit gets the finished
  // member before it.
  std::array<bool, 3> read{};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    read_file(*found[i], *member(bytes, i), label + ": " + kNames[i], i,
              MemberLimit(i, earlier_member(bytes, i, read)));
    read[i] = true;
  }
  struct stat info {};
  // The date is a by-product: if stat fails, `written` stays 0 and the packet still opens.
  if (::stat(found[0]->c_str(), &info) == 0) bytes.written = info.st_mtim.tv_sec;
  return bytes;
}

// libarchive gives no text for some failures.
std::string error_text(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "damaged";
}

// Lets unique_ptr free the archive on every way out of read_archive, the many throws included.
struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Reads the current entry's data: into `out` up to `limit` bytes, or (no
// `out`) only counted. Every byte unpacked is taken from the budget.
void unpack_entry(archive* a, std::string* out, std::uint64_t limit, UnpackBudget& budget,
                  const std::string& label, const std::string& member_label,
                  std::size_t index = 0) {
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    // Zero is the end of this entry's data, not of the archive; negative values are libarchive's
    // error codes.
    const la_ssize_t got = archive_read_data(a, buffer.data(), buffer.size());
    if (got == 0) return;
    if (got < 0) {
      throw BadPacket(member_label + ": cannot unpack (" + error_text(a) + ")");
    }
    const auto size = static_cast<std::size_t>(got);
    // Charged before the bytes are kept or dropped, so skipped entries and the part beyond a
    // member's limit use up the budget too.
    if (!budget.take(size)) throw BadPacket(too_large(label));
    if (!out) continue;
    check_areas_size(index, out->size() + size, limit, member_label);
    // Past the limit the loop goes on reading but keeps nothing. With a limit of 100000 and reads
    // of 65536 bytes, the first is kept whole, the second adds 34464 and later ones add none.
    if (out->size() < limit) {
      out->append(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - out->size())));
    }
  }
}

struct ArchiveSource {
  const std::filesystem::path* path = nullptr;
  std::string_view memory;
};

PacketBytes read_archive(const ArchiveSource& source, std::uint64_t archive_size,
                         const std::string& label) {
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  // The compression and the container format are both detected from the content, so the packet's
  // file extension plays no part.
  archive_read_support_filter_all(a.get());
  archive_read_support_format_all(a.get());
  // A null path selects the memory source. libarchive reads from that memory as it goes, so it
  // must stay in place until this function returns; the result holds copies only.
  const int opened = source.path
                         ? archive_read_open_filename(a.get(), source.path->c_str(), 64 * 1024)
                         : archive_read_open_memory(a.get(), source.memory.data(), source.memory.size());
  if (opened != ARCHIVE_OK) {
    throw BadPacket(label + ": not an archive the reader knows (" +
                    error_text(a.get()) + ")");
  }
  PacketBytes bytes;
  bytes.label = label;
  // One budget for the whole archive: many middling entries run it out just as one huge entry
  // does.
  UnpackBudget budget(UnpackLimit(archive_size));
  std::array<bool, 3> found{};
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // A warning still leaves a usable entry, so reading goes on; any other status ends the packet.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      throw BadPacket(label + ": not an archive the reader knows (" +
                      error_text(a.get()) + ")");
    }
    const char* name = archive_entry_pathname(entry);
    const auto index = name ? member_index(name) : std::nullopt;
    // Other names, entries that are not regular files and repeats of a member already read are
    // passed over. Of two AREAS.DAT entries the first in the archive counts.
    if (!index || archive_entry_filetype(entry) != AE_IFREG || found[*index]) {
      // Unpacked all the same where the format cannot skip without: counted.
      unpack_entry(a.get(), nullptr, 0, budget, label, label);
      continue;
    }
    const std::string member_label = label + ": " + kNames[*index];
    // Entries come in the archive's order. If DESC.DAT stands before FILES.DAT, its limit is
    // worked out with a null pointer in place of the earlier member.
    const std::uint64_t limit = MemberLimit(*index, earlier_member(bytes, *index, found));
    std::string& out = *member(bytes, *index);
    // The size the archive's directory states is checked before a byte is
    // unpacked; the bytes themselves are held to the limits as they come.
    if (archive_entry_size_is_set(entry)) {
      const auto size = archive_entry_size(entry);
      if (size < 0 || static_cast<std::uint64_t>(size) > budget.left()) throw BadPacket(too_large(label));
      check_areas_size(*index, static_cast<std::uint64_t>(size), limit, member_label);
      // Reserving no more than the limit keeps a large stated size from allocating memory that
      // would not be filled.
      out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), limit)));
    }
    unpack_entry(a.get(), &out, limit, budget, label, member_label, *index);
    found[*index] = true;
    if (*index == 0) bytes.written = archive_entry_mtime(entry);
  }
  // Two different messages: an archive with none of the names is no packet at all, while one with
  // only FILES.DAT is reported as lacking AREAS.DAT.
  if (found == std::array<bool, 3>{}) {
    throw BadPacket(label + ": not a packet (no AREAS.DAT, FILES.DAT or DESC.DAT in it)");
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
  // status follows symbolic links, so a link to a directory or an archive is treated as what it
  // points to.
  const auto status = std::filesystem::status(packet, error);
  if (error || !std::filesystem::exists(status)) throw BadPacket(label + ": no such file");
  if (std::filesystem::is_directory(status)) return read_directory(packet, label);
  if (!std::filesystem::is_regular_file(status)) throw BadPacket(label + ": not a file");
  // The packed size sets how much the archive may unpack to, through UnpackLimit.
  const auto size = std::filesystem::file_size(packet, error);
  if (error) throw BadPacket(label + ": cannot read");
  return read_archive({&packet, {}}, size, label);
}

PacketBytes ReadPacketArchive(std::string_view archive_bytes, const std::string& label) {
  return read_archive({nullptr, archive_bytes}, archive_bytes.size(), label);
}

}  // namespace reader
