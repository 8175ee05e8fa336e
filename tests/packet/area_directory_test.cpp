// The scan's own lookup of listed names finds what FileExists finds.
#include "packet/area_directory.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "door/dos_helpers.h"
#include "tests/packet/packet_fixture.h"

namespace packet_test {
namespace {

// Builds a directory of awkward names for comparing the two lookups: mixed case, a pair differing
// only in case, a long name, a subdirectory, symbolic links and a file marked hidden.
class AreaDirectoryTest : public PacketFixture {
 protected:
  void SetUp() override {
    sample_bbs::SampleOptions options;
    options.areas.emplace();  // no areas
    WriteBbs(options);
    dir_ = bbs_.root / "c" / "AREA";
    fs::create_directories(dir_ / "SUBDIR");
    // Each file gets its own size, so a size comparison also shows which one was found: 4 for
    // DUP.ZIP, 5 for dup.zip.
    auto file = [this](const std::string& name, std::size_t size) {
      quiv_test::write_file_bytes(dir_ / name, std::string(size, 'x'));
    };
    file("EXACT.ZIP", 1);
    file("lower.zip", 2);
    file("Mixed.Zip", 3);
    file("DUP.ZIP", 4);
    file("dup.zip", 5);
    file("longfilename.zip", 6);
    file("HIDDEN.ZIP", 7);
    file("A.ZIP", 8);
    fs::create_symlink("EXACT.ZIP", dir_ / "LINK.ZIP");
    fs::create_symlink("SUBDIR", dir_ / "DIRLINK");
    const char hidden[] = "0x22";
    // Writes the four characters without the terminating NUL. File systems without user attributes
    // refuse this, and the flag remembers it.
    hidden_recorded_ = setxattr((dir_ / "HIDDEN.ZIP").c_str(), "user.DOSATTRIB", hidden, 4, 0) == 0;
  }

  fs::path dir_;
  bool hidden_recorded_ = false;
};

TEST_F(AreaDirectoryTest, FindsWhatFileExistsFinds) {
  const packet::AreaDirectory area(machine_->dos(), "C:\\AREA\\");
  using namespace std::string_literals;
  // The s suffix keeps the bytes after the NUL in "A.ZIP\0junk"; a plain C string would end at
  // A.ZIP.
  for (const std::string& name :
       {"EXACT.ZIP"s, "exact.zip"s, "LOWER.ZIP"s, "MIXED.ZIP"s, "Dup.Zip"s, "DUP.ZIP"s,
        "LONGFILENAME.ZIP"s, "longfilename.zip"s, "SUBDIR"s, "LINK.ZIP"s, "DIRLINK"s, "HIDDEN.ZIP"s,
        "MISSING.ZIP"s, "A.ZIP\0junk"s, "."s, ".."s}) {
    SCOPED_TRACE(name);
    // Serves as the reference: a successful call leaves its match in state_->find_data, which the
    // checks below compare with the other lookup.
    const bool exists = door::FileExists(*state_, "C:\\AREA\\" + name);
    const std::optional<packet::FoundFile> found = area.find(name);
    ASSERT_EQ(found.has_value(), exists);
    if (!found) continue;
    EXPECT_EQ(found->name, state_->find_data.name());
    EXPECT_EQ(found->size, state_->find_data.size());
    EXPECT_EQ(found->date, state_->find_data.date());
  }
  // Skipping only here lets the whole comparison above run first, even where the hidden mark could
  // not be stored.
  if (!hidden_recorded_) GTEST_SKIP() << "no user extended attributes here";
  EXPECT_TRUE(area.find("HIDDEN.ZIP").has_value());
}

TEST_F(AreaDirectoryTest, OnlyPlainNamesOfItsOwnDirectory) {
  const packet::AreaDirectory area(machine_->dos(), "C:\\AREA\\");
  // Several of these would lead to EXACT.ZIP if resolved as paths or patterns, yet find must
  // refuse them.
  for (const char* name :
       {"*.ZIP", "EXACT.ZI?", "SUBDIR\\..\\EXACT.ZIP", "..\\AREA\\EXACT.ZIP", "C:EXACT.ZIP", ""}) {
    EXPECT_FALSE(area.find(name).has_value()) << name;
  }
  EXPECT_FALSE(packet::AreaDirectory(machine_->dos(), "C:\\NOWHERE\\").find("EXACT.ZIP"));
}

}  // namespace
}  // namespace packet_test
