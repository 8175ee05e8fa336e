// What a hostile archive can make the reader hold: stated sizes checked
// before a member is unpacked, AREAS.DAT held to the areas a tag record can
// number, an archive held to what a packet of its size can unpack to, and
// records no area reaches not kept.
#include <gtest/gtest.h>

#include <cstdio>

#include "reader/bad_packet.h"
#include "reader/packet.h"
#include "reader/packet_bytes.h"
#include "tests/reader/reader_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_archive.h"

namespace {

using quiv_test::ArchiveMember;

// A ustar header alone, stating `size` bytes for `name`: the archive is a
// kilobyte whatever it claims.
std::string TarClaiming(const std::string& name, unsigned long long size) {
  std::string header(512, '\0');
  header.replace(0, name.size(), name);
  auto field = [&](std::size_t at, std::size_t width, unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(width - 1), value);
    header.replace(at, width - 1, text);
  };
  field(100, 8, 0644);
  field(108, 8, 0);
  field(116, 8, 0);
  field(124, 12, size);
  field(136, 12, 1700000000);
  header[156] = '0';
  header.replace(257, 6, std::string("ustar\0", 6));
  header.replace(263, 2, "00");
  header.replace(148, 8, 8, ' ');
  unsigned sum = 0;
  for (const char c : header) sum += static_cast<unsigned char>(c);
  char text[8];
  std::snprintf(text, sizeof text, "%06o", sum);
  header.replace(148, 7, std::string(text, 6) + '\0');
  return header + std::string(1024, '\0');
}

std::vector<ArchiveMember> SmallMembers() {
  const quiv_test::PacketFiles files = quiv_test::LayOutPacket(reader_test::SmallPacket());
  return {{"AREAS.DAT", files.areas_dat}, {"FILES.DAT", files.files_dat}, {"DESC.DAT", files.desc_dat}};
}

std::string OpenError(const std::filesystem::path& path) {
  try {
    reader::Packet::Open(path);
  } catch (const reader::BadPacket& bad) {
    return bad.what();
  }
  return "opened";
}

TEST(PacketLimits, HostileArchivesAreRefusedBeforeTheyFillMemory) {
  quiv_test::TempDir dir{"packet-limits"};
  const std::string areas_header = SmallMembers()[0].bytes.substr(0, 2 * 255);
  struct Case {
    const char* what;
    std::string format, filter;
    std::vector<ArchiveMember> members;
    std::string claim;  // instead: a hand-made tar stating a size
    const char* error;  // the message after the archive's path
  };
  std::vector<ArchiveMember> with_bomb = SmallMembers();
  with_bomb.insert(with_bomb.begin() + 1, {"README.TXT", "", std::size_t{64} << 20});
  const Case cases[] = {
      {"a stated size past what a packet of a kilobyte unpacks to", "", "", {},
       TarClaiming("AREAS.DAT", 500ull << 20), ": unpacks to far more than a packet of its size holds"},
      {"more area records than a tag record can number", "ustar", "bzip2",
       {{"AREAS.DAT", areas_header, 65536u * 255}},
       "", ": AREAS.DAT: more areas than a tag record can number (16712190 bytes)"},
      {"64 MB of zeros in a member beside the packet's files", "ustar", "bzip2", with_bomb, "",
       ": unpacks to far more than a packet of its size holds"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir / ("hostile" + std::to_string(++n));
    if (c.claim.empty()) {
      quiv_test::WriteArchive(path, c.format, c.filter, c.members);
    } else {
      quiv_test::write_file_bytes(path, c.claim);
    }
    EXPECT_LT(std::filesystem::file_size(path), 8192u);
    EXPECT_EQ(OpenError(path), path.string() + c.error);
  }
}

TEST(PacketLimits, RecordsNoAreaReachesAreNotKept) {
  quiv_test::TempDir dir{"packet-limits"};
  std::vector<ArchiveMember> members = SmallMembers();
  members[1].zeros_after = 1000 * 29;  // FILES.DAT records past every area's range
  members[2].zeros_after = 1000 * 80;  // DESC.DAT lines past every file's
  for (const char* format : {"zip", "ustar"}) {
    SCOPED_TRACE(format);
    const auto path = dir / (std::string("pkt.") + format);
    quiv_test::WriteArchive(path, format, "none", members);
    const std::string archive = quiv_test::read_file_bytes(path);
    const reader::PacketBytes bytes = reader::ReadPacketArchive(archive, "PKT");
    EXPECT_EQ(bytes.files_dat, SmallMembers()[1].bytes);
    EXPECT_EQ(bytes.desc_dat, SmallMembers()[2].bytes);
    EXPECT_EQ(reader::Packet::Open(path).file(3).name, "TETRIS.ZIP");
  }
}

}  // namespace
