/*
 * Builds the DOS attribute byte in two steps: read-only and archive from the file's stat, then
 * hidden and system from the host. On Linux on_fat_volume picks the source for the second step, an
 * ioctl on the opened file or an extended attribute, whose bytes are parsed as text first and as a
 * binary blob second. A source that cannot be read adds no bits and reports no error.
 */
#include "machine/dos/attributes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "machine/dos/find_data.h"
#include "machine/host/io.h"
#include "machine/host/le_bytes.h"

#ifdef __linux__
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#endif

namespace machine {
namespace {

// Masks what the host stores, so that a stored read-only or archive bit cannot override what stat
// says.
constexpr std::uint8_t kHostKeptBits = kAttrHidden | kAttrSystem;

std::size_t align(std::size_t offset, std::size_t to) { return (offset + to - 1) / to * to; }

std::optional<std::uint32_t> parse_hex_text(std::span<const std::uint8_t> value) {
  if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) {
    return std::nullopt;
  }
  std::uint32_t bits = 0;
  std::size_t digits = 0;
  // Stops at the first byte that is no hex digit, and after eight digits, which fill the 32 bits.
  // "0x22" gives 2, then 2 << 4 | 2 = 0x22.
  for (std::size_t i = 2; i < value.size() && std::isxdigit(value[i]) && digits < 8; ++i, ++digits) {
    const int c = std::tolower(value[i]);
    bits = bits << 4 | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  if (digits == 0) return std::nullopt;
  return bits;
}

// Samba's NDR blob: a NUL-ended text (the old hex form, or empty), the
// version (16 bits), the union's switch (aligned to 4), then the version's
// info record, whose attribute word is first (version 1 and 0xFFFF) or after
// a flags word (the later versions; flag 1 says the attribute is valid).
std::optional<std::uint32_t> parse_ndr_blob(std::span<const std::uint8_t> value) {
  const auto nul = std::find(value.begin(), value.end(), std::uint8_t{0});
  if (nul == value.end()) return std::nullopt;
  std::size_t offset = align(static_cast<std::size_t>(nul - value.begin()) + 1, 2);
  if (offset + 2 > value.size()) return std::nullopt;
  const std::uint16_t version = get_u16(value, offset);
  // With an empty text the NUL is at 0, the version at 2 and the switch at 4, so the record starts
  // at 8. That may already lie past the end, hence a size check before each read below.
  offset = align(offset + 2, 4) + 4;
  if (version == 1 || version == 0xFFFF) {
    if (offset + 4 > value.size()) return std::nullopt;
    return get_u32(value, offset);
  }
  if (version < 2 || version > 5 || offset + 8 > value.size()) return std::nullopt;
  if (version >= 3 && (get_u32(value, offset) & 1) == 0) return std::nullopt;
  return get_u32(value, offset + 4);
}

}  // namespace

std::optional<std::uint32_t> parse_dos_attrib_xattr(std::span<const std::uint8_t> value) {
  if (const auto text = parse_hex_text(value)) return text;
  return parse_ndr_blob(value);
}

std::uint8_t HostAttributes::attributes_of(const std::string& path, const struct stat& info) {
  std::uint8_t attributes = S_ISREG(info.st_mode) ? kAttrArchive : 0;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
#ifdef __linux__
  if (on_fat_volume(path, info.st_dev)) {
    const int fd = host::open_file(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      std::uint32_t fat_bits = 0;
      if (host::retry([&] { return ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &fat_bits); }) == 0) {
        attributes |= static_cast<std::uint8_t>(fat_bits & kHostKeptBits);
      }
      host::close_fd(fd);
    }
    return attributes;
  }
  // A value longer than this buffer makes getxattr fail, which then counts as no attribute.
  std::array<std::uint8_t, 256> value{};
  const ssize_t size = host::retry(
      [&] { return ::getxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size()); });
  if (size > 0) {
    if (const auto bits =
            parse_dos_attrib_xattr(std::span(value).first(static_cast<std::size_t>(size)))) {
      attributes |= static_cast<std::uint8_t>(*bits & kHostKeptBits);
    }
  }
#else
  (void)path;
#endif
  return attributes;
}

bool HostAttributes::on_fat_volume(const std::string& path, dev_t device) {
#ifdef __linux__
  if (const auto known = fat_devices_.find(device); known != fat_devices_.end()) {
    return known->second;
  }
  struct statfs volume {};
  // A failure is not stored, so the next call for this device asks again; an answer is kept as
  // long as the object lives.
  if (host::retry([&] { return ::statfs(path.c_str(), &volume); }) != 0) return false;
  const bool fat = volume.f_type == MSDOS_SUPER_MAGIC;
  fat_devices_[device] = fat;
  return fat;
#else
  (void)path;
  (void)device;
  return false;
#endif
}

}  // namespace machine
