#include "areas_tool/archive_diz.h"

#include <gtest/gtest.h>

#include "tests/support/area_tree.h"

namespace areas_tool {
namespace {

namespace fs = std::filesystem;

// A tar.gz made by 7-Zip whose FILE_ID.DIZ comes after 64 MiB of zeros:
// a few kilobytes on the disk that unpack to what they claim.
fs::path MakeBomb(const fs::path& dir) {
  const fs::path staging = dir / "staging";
  fs::create_directories(staging);
  {
    std::FILE* zeros = std::fopen((staging / "AAZEROS.BIN").c_str(), "wb");
    std::fseek(zeros, (64 << 20) - 1, SEEK_SET);
    std::fputc(0, zeros);
    std::fclose(zeros);
  }
  quiv_test::write_file_bytes(staging / "FILE_ID.DIZ", "Found after the zeros\r\n");
  const std::string command =
      "cd " + machine::shell_quote(staging.string()) +
      " && 7z a -ttar -bso0 -bsp0 bomb.tar AAZEROS.BIN FILE_ID.DIZ && 7z a -tgzip -bso0 -bsp0 " +
      machine::shell_quote((dir / "BOMB.TGZ").string()) + " bomb.tar";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  fs::remove_all(staging);
  return dir / "BOMB.TGZ";
}

TEST(ArchiveDiz, ListingsStopAtTheirLimits) {
  const quiv_test::TempDir temp{"archive-diz"};
  const fs::path bomb = MakeBomb(temp.path());
  ASSERT_LT(fs::file_size(bomb), 1u << 20);
  struct Case {
    const char* label;
    ListingLimits limits;
    const char* text;
    const char* stopped;
  };
  const Case cases[] = {
      {"within both limits", {128ull << 20, std::chrono::milliseconds(60000)},
       "Found after the zeros\r\n", ""},
      {"past the unpacked bytes", {8ull << 20, std::chrono::milliseconds(60000)}, nullptr,
       "its listing stopped after 8 MiB unpacked"},
      {"past the time", {128ull << 20, std::chrono::milliseconds(0)}, nullptr,
       "its listing stopped after 0 ms"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const DizResult result = ReadFileIdDiz(bomb, c.limits);
    EXPECT_EQ(result.text.has_value(), c.text != nullptr);
    if (c.text != nullptr && result.text) {
      EXPECT_EQ(*result.text, c.text);
    }
    EXPECT_EQ(result.stopped, c.stopped);
  }
  // The default limits stop far short of the gigabytes a bomb may claim.
  EXPECT_LE(ListingLimits{}.unpacked_bytes, 1ull << 30);
}

}  // namespace
}  // namespace areas_tool
