// The packet and tag file names: a prefix of the BBS name that stays a plain
// host file name whatever the BBS is called.
#include "records/packet_name.h"

#include <gtest/gtest.h>

namespace records {
namespace {

TEST(PacketName, PrefixOfTheBbsName) {
  struct Case {
    const char* bbs_name;
    const char* packet;
  };
  const Case cases[] = {
      {"A-B", "QUIVA-B.TU1"},
      {"", "QUIV.TU1"},
      {"Star-Base", "QUIVStar.TU1"},
      {"AB", "QUIVAB.TU1"},
      {"__x_", "QUIV__x_.TU1"},
      // What would make a path, break a command or a host file name.
      {"../x", "QUIV---x.TU1"},
      {"a\\b:", "QUIVa-b-.TU1"},
      {"$(rm -rf", "QUIV--rm.TU1"},
      {"'\"`;", "QUIV----.TU1"},
      {"\x01\x1b\x7f|", "QUIV----.TU1"},
      {"Caf\x82", "QUIVCaf-.TU1"},
      {"a b.c", "QUIVa-b-.TU1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PacketName(c.bbs_name, "TU1"), c.packet) << c.bbs_name;
  }
  EXPECT_EQ(TagFileName("Star-Base"), "QUIVStar.NEW");
  EXPECT_EQ(TagFileName("/"), "QUIV-.NEW");
}

}  // namespace
}  // namespace records
