/*
 * Reorders a list of file record numbers in place, by the numbers themselves or by a key read from
 * the packet. The keyed orders share SortBy and differ just in key and comparison.
 */
#include "webread/file_order.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace webread {
namespace {

// Sorting on keys taken once: a packet of 300,000 files would otherwise read
// and fold each record many times over.
template <typename Key, typename Less>
void SortBy(reader::FileList& list, Key key_of, Less less) {
  std::vector<std::pair<decltype(key_of(0u)), std::uint32_t>> keyed;
  keyed.reserve(list.size());
  for (const std::uint32_t record : list) keyed.emplace_back(key_of(record), record);
  // Stable, so files with equal keys keep the order they had in the incoming list.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [&](const auto& a, const auto& b) { return less(a.first, b.first); });
  for (std::size_t i = 0; i < list.size(); ++i) list[i] = keyed[i].second;
}

}  // namespace

void SortFiles(const reader::Packet& packet, reader::FileList& list, FileOrder order) {
  switch (order) {
    case FileOrder::kPacket:
      // The list holds record numbers, so ascending numbers are the packet's own order.
      std::sort(list.begin(), list.end());
      break;
    case FileOrder::kName:
      SortBy(
          list, [&](std::uint32_t r) { return reader::FoldCase(packet.file(r).name); },
          std::less<>());
      break;
    case FileOrder::kDate:
      // Sorting with greater puts the highest date first and still leaves equal dates in order,
      // which reversing an ascending sort would not.
      SortBy(
          list, [&](std::uint32_t r) { return packet.file(r).date; }, std::greater<>());
      break;
    case FileOrder::kSize:
      SortBy(
          list, [&](std::uint32_t r) { return packet.file(r).size; }, std::greater<>());
      break;
  }
}

}  // namespace webread
