/*
 * Reads and writes whole files as raw bytes, with no newline translation, and turns failures into
 * exceptions so that callers need no status checks.
 */
#include "tools/sample_bbs/host_files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sample_bbs {

std::string ReadHostFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteHostFile(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, is still seen
  // by the test below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace sample_bbs
