/*
 * Works out how many bytes of a packet are worth reading. MemberLimit finds the highest record
 * number that the records of the earlier file point to and turns it into bytes. UnpackLimit sets a
 * total from the archive's size, and an UnpackBudget started with such a total is drawn down by
 * take.
 */
#include "reader/member_limits.h"

#include <algorithm>
#include <span>

#include "machine/host/le_bytes.h"
#include "records/packet_records.h"

namespace reader {
namespace {

namespace areas_dat = records::areas_dat;
namespace files_dat = records::files_dat;
namespace desc_dat = records::desc_dat;

constexpr std::uint64_t kMaxAreaRecords = areas_dat::kHeaderRecords + 65535;
constexpr std::uint64_t kMaxRecordNumber = UINT32_MAX;
// Room for a few hundred thousand files with their descriptions whatever the
// archive, and the large packets' real ratio (about 17 to 1) many times over.
constexpr std::uint64_t kUnpackFloor = std::uint64_t{32} << 20;
constexpr std::uint64_t kUnpackRatio = 64;

// Does not check the range; the loops below make sure that a whole record lies at `at`.
std::span<const std::uint8_t> record(const std::string& bytes, std::size_t at, std::size_t size) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, size};
}

// The last record a range (first, count) of 32-bit numbers reaches.
std::uint64_t range_end(std::uint32_t first, std::uint32_t count) {
  // First 10 and count 5 reach 14. The sum is made in 64 bits, as it can pass the 32-bit range. An
  // empty range reaches nothing, whatever its first number.
  return count == 0 ? 0 : std::uint64_t{first} + count - 1;
}

std::uint64_t files_reached(const std::string& areas) {
  std::uint64_t last = 0;
  const std::size_t header = areas_dat::kHeaderRecords * areas_dat::kRecordSize;
  // Only whole records are looked at; a cut tail, or a file shorter than its header, adds nothing.
  for (std::size_t at = header; at + areas_dat::kRecordSize <= areas.size(); at += areas_dat::kRecordSize) {
    const auto r = record(areas, at, areas_dat::kRecordSize);
    last = std::max(last, range_end(machine::get_u32(r, areas_dat::kFirstRecordOffset),
                                    machine::get_u32(r, areas_dat::kEntryCountOffset)));
  }
  return last;
}

std::uint64_t lines_reached(const std::string& files) {
  std::uint64_t last = 0;
  for (std::size_t at = 0; at + files_dat::kRecordSize <= files.size(); at += files_dat::kRecordSize) {
    const auto r = record(files, at, files_dat::kRecordSize);
    last = std::max(last, range_end(machine::get_u32(r, files_dat::kFirstDescOffset),
                                    machine::get_u32(r, files_dat::kDescCountOffset)));
  }
  return last;
}

}  // namespace

// Records are numbered from 1, so the highest number reached is also the count of records to keep.
std::uint64_t MemberLimit(std::size_t index, const std::string* earlier) {
  switch (index) {
    case 0: return kMaxAreaRecords * areas_dat::kRecordSize;
    case 1:
      return (earlier ? files_reached(*earlier) : kMaxRecordNumber) * files_dat::kRecordSize;
    default:
      return (earlier ? lines_reached(*earlier) : kMaxRecordNumber) * desc_dat::kRecordSize;
  }
}

std::uint64_t UnpackLimit(std::uint64_t archive_size) {
  // The size is capped before multiplying, so neither product nor sum can overflow. An archive of
  // 1 MiB may unpack to 32 + 64 = 96 MiB.
  return kUnpackFloor + std::min(archive_size, UINT64_MAX / (2 * kUnpackRatio)) * kUnpackRatio;
}

bool UnpackBudget::take(std::uint64_t bytes) {
  // Compared before subtracting, so left_ cannot wrap; a refused request leaves the budget as it
  // was.
  if (bytes > left_) return false;
  left_ -= bytes;
  return true;
}

}  // namespace reader
