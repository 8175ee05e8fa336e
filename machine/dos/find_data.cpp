/*
 * Reads the file name out of a find data block as a string, stopping after 13 bytes even without a
 * NUL.
 */
#include "machine/dos/find_data.h"

#include <algorithm>

namespace machine {

std::string FindData::name() const {
  std::string result;
  for (int i = kNameOffset; i < kNameOffset + kNameLength && bytes[i] != 0; ++i) {
    result.push_back(static_cast<char>(bytes[i]));
  }
  return result;
}

void FindData::reset_name() {
  std::fill(bytes.begin() + kNameOffset, bytes.begin() + kNameOffset + kNameLength, 0);
}

}  // namespace machine
