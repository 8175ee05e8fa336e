#pragma once
// The orders the page lists files in: as the packet has them, by name (any
// case, as the reader's search folds it), newest first, largest first. Ties
// keep the packet's order, so a list sorted twice looks the same.

#include "reader/packet.h"
#include "reader/search.h"

namespace webread {

enum class FileOrder { kPacket = 0, kName = 1, kDate = 2, kSize = 3 };

void SortFiles(const reader::Packet& packet, reader::FileList& list, FileOrder order);

}  // namespace webread
