/*
 * Fills a find data block with the first directory entry that fits a pattern and an attribute
 * mask. The pattern's directory is resolved first. A plain name then goes through one lookup,
 * while a wildcard pattern is matched against the listing's DOS names before a candidate is
 * statted. Both ways end in fill_if_matching, which decides whether an entry may be shown and
 * writes the block.
 */
#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "machine/dos/files.h"
#include "machine/host/clock.h"
#include "machine/host/io.h"

namespace machine {
namespace {

// Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12.
void put16(FindData& block, int offset, std::uint16_t value) {
  block.bytes[offset] = static_cast<std::uint8_t>(value);
  block.bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(FindData& block, int offset, std::uint32_t value) {
  put16(block, offset, static_cast<std::uint16_t>(value));
  put16(block, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

bool Dos::fill_if_matching(const std::filesystem::path& directory, const DirectoryEntry& entry,
                           std::uint8_t attribute_mask, FindData& block) const {
  // Hidden on the host, and the temporary files of replacements.
  if (!S_ISREG(entry.info.st_mode) || entry.name.starts_with('.')) return false;
  // A long name found by itself is no name DOS could have asked for.
  const std::optional<std::string> short_name =
      entry.dos_name.empty() ? dos_short_name(entry.name) : entry.dos_name;
  if (!short_name) return false;
  const std::uint8_t attribute =
      attributes_.attributes_of((directory / entry.name).string(), entry.info);
  // Only the hidden and system bits must be asked for; the others never refuse a file. Attribute
  // 0x23 needs 0x02, so mask 0x10 refuses it and mask 0x16 accepts it.
  const std::uint8_t needs_mask = attribute & (kAttrHidden | kAttrSystem);
  if ((needs_mask & attribute_mask) != needs_mask) return false;

  FindData found;
  found.bytes[FindData::kAttributeOffset] = attribute;
  const PackedDosStamp stamp = pack_dos_stamp(entry.info.st_mtime);
  put16(found, FindData::kTimeOffset, stamp.time);
  put16(found, FindData::kDateOffset, stamp.date);
  constexpr std::uint64_t kLargestSize = std::numeric_limits<std::uint32_t>::max();
  const auto size = static_cast<std::uint64_t>(entry.info.st_size);
  // A size beyond 32 bits is capped, not wrapped: a 5 GiB file shows as 0xFFFFFFFF instead of 1
  // GiB.
  put32(found, FindData::kSizeOffset, static_cast<std::uint32_t>(std::min(size, kLargestSize)));
  for (std::size_t i = 0; i < short_name->size(); ++i) {
    found.bytes[FindData::kNameOffset + i] = static_cast<std::uint8_t>((*short_name)[i]);
  }
  // The caller's block is written only here, so a refused entry leaves it as it was.
  block = found;
  return true;
}

DosErrorCode Dos::find_first(std::string_view pattern, std::uint8_t attribute_mask,
                             FindData& block) const {
  std::string name;
  const Resolution directory = resolver_.resolve_directory_of(pattern, &name);
  if (directory.error != DosErrorCode::kNone) return directory.error;
  // The path names a directory, as "C:\RA\" does, so there is no name to search for.
  if (name.empty()) return DosErrorCode::kFileNotFound;

  if (!has_dos_wildcards(name)) {
    const DirectoryEntry entry = resolver_.lookup(directory.host, name);
    if (entry.error != DosErrorCode::kNone) return entry.error;
    if (entry.found && fill_if_matching(directory.host, entry, attribute_mask, block)) {
      return DosErrorCode::kNone;
    }
    return DosErrorCode::kFileNotFound;
  }

  // The entries whose DOS names match, in find-first order, with those names.
  std::vector<std::pair<std::string, std::string>> candidates;
  const ListingResult listing = resolver_.listing(directory.host);
  const int error = listing.host_errno;
  if (listing.listing != nullptr) {
    for (const std::string& candidate : listing.listing->names()) {
      std::string dos_name = listing.listing->dos_name(candidate);
      if (dos_wildcard_match(name, dos_name)) candidates.emplace_back(candidate, std::move(dos_name));
    }
  }
  if (error != 0) {
    // The directory was resolved above but can be gone by now, which counts as a missing path.
    return error == ENOENT || error == ENOTDIR ? DosErrorCode::kPathNotFound
                                               : dos_error_from_errno(error);
  }
  for (const auto& [candidate, dos_name] : candidates) {
    DirectoryEntry entry;
    entry.name = candidate;
    entry.dos_name = dos_name;
    // An entry deleted since the listing, or a link to nothing, is passed over so that a later
    // candidate can still match.
    if (host::stat_path((directory.host / candidate).string(), entry.info) != 0) continue;
    entry.found = true;
    if (fill_if_matching(directory.host, entry, attribute_mask, block)) return DosErrorCode::kNone;
  }
  return DosErrorCode::kFileNotFound;
}

}  // namespace machine
