// The tag set, the tag file's bytes and the state kept between runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <iterator>

#include "reader/bad_packet.h"
#include "reader/state_file.h"
#include "reader/tag_file.h"
#include "tests/support/temp_dir.h"

namespace {

using reader::Tag;
using reader::TagSet;

// add() and remove() report whether the set changed, so a duplicate add and the removal of an
// absent tag return false. Area and name together identify a tag.
TEST(TagSet, KeepsTheOrderOfTaggingWithoutDuplicates) {
  TagSet tags;
  EXPECT_TRUE(tags.add({3, "TETRIS.ZIP"}));
  EXPECT_TRUE(tags.add({1, "LIST92.ZIP"}));
  EXPECT_FALSE(tags.add({3, "TETRIS.ZIP"}));
  EXPECT_TRUE(tags.add({1, "TETRIS.ZIP"}));  // the same name in another area is another file
  // A toggle removes a tag that is present and appends one that is absent. {3, "TETRIS.ZIP"} was
  // tagged first and drops out of the front, and {2, "NEW.TXT"} lands at the end, so the order
  // stays that of tagging and not of area numbers.
  tags.toggle({3, "TETRIS.ZIP"});
  tags.toggle({2, "NEW.TXT"});
  EXPECT_EQ(tags.tags(), (std::vector<Tag>{{1, "LIST92.ZIP"}, {1, "TETRIS.ZIP"}, {2, "NEW.TXT"}}));
  EXPECT_FALSE(tags.remove({9, "LIST92.ZIP"}));
}

TEST(TagFile, BytesTheDoorReadsAndBack) {
  quiv_test::TempDir dir{"quivread"};
  const auto path = reader::TagFilePath(dir.path(), "Star-Base-BBS");
  EXPECT_EQ(path.filename(), "QUIVStar.NEW");
  const TagSet tags({{1, "LIST92.ZIP"}, {300, "A"}, {2, "ABCDEFGH.\x8E\x99Z"}});
  reader::WriteTagFile(path, tags);
  // Each record is 15 bytes: a length, 12 name bytes filled up with zeros, and the area with its
  // low byte first, so 300 (0x012C) is stored as 2C 01. The explicit 15 keeps the embedded zeros,
  // at which a plain C string would end.
  EXPECT_EQ(quiv_test::read_file_bytes(path),
            std::string("\x0ALIST92.ZIP\0\0\x01\x00", 15) + std::string("\x01" "A\0\0\0\0\0\0\0\0\0\0\0\x2C\x01", 15) +
                std::string("\x0C" "ABCDEFGH.\x8E\x99Z\x02\x00", 15));
  EXPECT_EQ(reader::ReadTagFile(path), tags);
  // Nothing but the tag file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator{}),
            1);
  // No tags: no file, since the door refuses an empty one.
  reader::WriteTagFile(path, TagSet{});
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(reader::ReadTagFile(path).empty());
}

// 44 bytes are two whole records (30 bytes) and 14 bytes of a third. The message counts records
// from 1 and starts with the path.
TEST(TagFile, ACutFileNamesTheRecord) {
  quiv_test::TempDir dir{"quivread"};
  const auto path = dir / "QUIVStar.NEW";
  quiv_test::write_file_bytes(path, std::string(44, 'A'));
  try {
    reader::ReadTagFile(path);
    ADD_FAILURE() << "read";
  } catch (const reader::BadPacket& bad) {
    EXPECT_EQ(std::string(bad.what()), path.string() + ": record 3 is cut short (14 of 15 bytes)");
  }
}

// A link planted where the tag file goes is neither read nor written
// through, and no file in its place passes on a setuid or setgid bit.
TEST(TagFile, NoLinkFollowedNoSpecialBitsKept) {
  quiv_test::TempDir dir{"quivread"};
  const auto path = dir / "QUIVStar.NEW";
  const auto target = dir / "secret";
  const TagSet tags({{1, "LIST92.ZIP"}});
  // Fixes the mask so that the 0644 expected below does not depend on the umask the tests are
  // started with; it belongs to the whole process.
  const mode_t mask = umask(022);
  struct Case {
    const char* what;
    bool link;
  };
  for (const Case c : {Case{"a link to a setuid file", true}, Case{"a setuid tag file", false}}) {
    SCOPED_TRACE(c.what);
    // The second round finds the file written by the first; it goes, so that each round sets up
    // its own start.
    std::filesystem::remove(path);
    quiv_test::write_file_bytes(c.link ? target : path, std::string(15, 'S'));
    // Set before the link exists, so the bits go on the target itself in the link case and on the
    // tag file in the other.
    chmod((c.link ? target : path).c_str(), 06755);
    if (c.link) {
      std::filesystem::create_symlink(target, path);
      try {
        reader::ReadTagFile(path);
        ADD_FAILURE() << "read through the link";
      } catch (const reader::BadPacket& bad) {
        EXPECT_EQ(std::string(bad.what()), path.string() + ": a symbolic link, not read");
      }
    }
    reader::WriteTagFile(path, tags);
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(reader::ReadTagFile(path), tags);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    if (c.link) {
      // The target keeps both its bytes and its 06755 bits: the write put a new file in the link's
      // place and did not pass through it.
      EXPECT_EQ(quiv_test::read_file_bytes(target), std::string(15, 'S'));
      ASSERT_EQ(stat(target.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 06755u);
    }
  }
  umask(mask);
}

// The key is made from the BBS name and the packet's time, so two packets of one BBS a second
// apart have separate tags. LoadTags tells a packet never saved (no value) from one saved with no
// tags (an empty set).
TEST(StateFile, TagsOfEachPacketSurviveOthersBeingSaved) {
  quiv_test::TempDir dir{"quivread"};
  const auto state = dir / "state" / "quivread" / "tags";
  const std::string star = reader::PacketKey("Star Base%", 1700000000);
  const std::string other = reader::PacketKey("Star Base%", 1700000001);
  EXPECT_NE(star, other);
  EXPECT_EQ(star.find(' '), std::string::npos);
  EXPECT_FALSE(reader::LoadTags(state, star).has_value());

  // Names with a space, a percent sign, a colon and a byte above 127, and the highest 16-bit area
  // number, must all come back unchanged.
  const TagSet tags({{1, "A B.ZIP"}, {65535, "\x8E%:.Z"}});
  reader::SaveTags(state, star, tags);
  reader::SaveTags(state, other, TagSet({{2, "X"}}));
  EXPECT_EQ(reader::LoadTags(state, star), tags);
  reader::SaveTags(state, star, TagSet{});  // known, and empty: not "never saved"
  EXPECT_EQ(reader::LoadTags(state, star), TagSet{});
  EXPECT_EQ(reader::LoadTags(state, other), TagSet({{2, "X"}}));
}

TEST(StateFile, UnderXdgStateHome) {
  const char* old = std::getenv("XDG_STATE_HOME");
  // Copied because the setenv calls below may invalidate the pointer from getenv; afterwards old
  // only tells whether the variable was set at all.
  const std::string saved = old ? old : "";
  setenv("XDG_STATE_HOME", "/x/state", 1);
  EXPECT_EQ(reader::StateFilePath(), "/x/state/quivread/tags");
  setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored, as the rule says
  setenv("HOME", "/home/caller", 1);
  EXPECT_EQ(reader::StateFilePath(), "/home/caller/.local/state/quivread/tags");
  if (old) setenv("XDG_STATE_HOME", saved.c_str(), 1); else unsetenv("XDG_STATE_HOME");
}

}  // namespace
