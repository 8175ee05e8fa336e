// Which packet a tag file was written for: the record kept per file and the
// judgement of a tag file found beside a packet.
#include "reader/tag_origin.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/temp_dir.h"

namespace {

using reader::TagFileOwner;
using reader::TagOrigin;

// A record decides alone: the BBS name is compared first, then the time, which must match exactly,
// so both 1000 and 3000 miss 2000. The file's own time counts only without a record: 1999 is
// before the packet's 2000 and means another packet, while an equal 2000 already counts as this
// one. With neither record nor file there is nothing to contradict this packet.
TEST(TagOrigin, JudgedByTheRecordElseByTheFilesTime) {
  const TagOrigin packet{"Star-Base-BBS", 2000};
  struct Case {
    const char* what;
    std::optional<TagOrigin> origin;
    std::optional<long long> file_time;
    TagFileOwner owner;
  };
  const Case cases[] = {
      {"written for this packet", TagOrigin{"Star-Base-BBS", 2000}, 1000, TagFileOwner::kThisPacket},
      {"for an earlier packet of the BBS", TagOrigin{"Star-Base-BBS", 1000}, 3000, TagFileOwner::kOtherPacket},
      {"for a later one", TagOrigin{"Star-Base-BBS", 3000}, 3000, TagFileOwner::kOtherPacket},
      {"for a BBS named alike", TagOrigin{"Star-Trek-BBS", 2000}, 3000, TagFileOwner::kOtherBbs},
      {"no record, older than the packet", std::nullopt, 1999, TagFileOwner::kOtherPacket},
      {"no record, newer", std::nullopt, 2000, TagFileOwner::kThisPacket},
      {"no file", std::nullopt, std::nullopt, TagFileOwner::kThisPacket},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reader::JudgeTagFile(c.origin, packet, c.file_time), c.owner) << c.what;
  }
}

TEST(TagOrigin, OneRecordPerFileHoweverItIsNamed) {
  quiv_test::TempDir dir{"tag-origin"};
  // The records sit beside the tag state: only the last path component changes, from "tags" to
  // "written".
  const auto origins = reader::OriginFilePath(dir / "state" / "tags");
  EXPECT_EQ(origins, dir / "state" / "written");
  const auto file = dir / "QUIVStar.NEW";
  const auto other = dir / "sub" / "QUIVStar.NEW";
  EXPECT_EQ(reader::LoadOrigin(origins, file), std::nullopt);
  reader::SaveOrigin(origins, file, {"Star Base \x8E", 1000});
  reader::SaveOrigin(origins, other, {"Other", 5});
  // The same file as the first save, spelled through "sub/..", so this record replaces {"Star Base
  // \x8E", 1000} and leaves two lines, not three.
  reader::SaveOrigin(origins, dir / "sub" / ".." / "QUIVStar.NEW", {"Star-Base-BBS", 2000});
  EXPECT_EQ(reader::LoadOrigin(origins, file), (TagOrigin{"Star-Base-BBS", 2000}));
  EXPECT_EQ(reader::LoadOrigin(origins, other), (TagOrigin{"Other", 5}));
  const std::string lines = quiv_test::read_file_bytes(origins);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
}

}  // namespace
