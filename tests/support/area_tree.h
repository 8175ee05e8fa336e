#pragma once
// Fixtures of file areas: archives made by the real 7-Zip, file times set
// exactly, so that "newer" means what a test says.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "machine/dos/path.h"
#include "tests/support/temp_dir.h"

namespace areas_test {

// A zip made by 7z holding `payload` under the name PROGRAM.EXE and, unless
// `diz` is empty, a FILE_ID.DIZ with that text.
inline void MakeZip(const std::filesystem::path& zip, const std::string& diz,
                    const std::string& payload = "MZ program bytes") {
  const std::filesystem::path staging = zip.parent_path() / (".staging-" + zip.filename().string());
  std::filesystem::create_directories(staging);
  quiv_test::write_file_bytes(staging / "PROGRAM.EXE", payload);
  std::string names = "PROGRAM.EXE";
  if (!diz.empty()) {
    quiv_test::write_file_bytes(staging / "FILE_ID.DIZ", diz);
    names += " FILE_ID.DIZ";
  }
  const std::string command = "cd " + machine::shell_quote(staging.string()) + " && 7z a -tzip -bso0 -bsp0 " +
                              machine::shell_quote(std::filesystem::absolute(zip).string()) + " " + names;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove_all(staging);
}

// Sets a file's or directory's modification time, seconds since the epoch.
inline void SetMtime(const std::filesystem::path& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

inline timespec Mtime(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mtim;
}

}  // namespace areas_test
