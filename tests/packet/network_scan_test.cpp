// The scans on a real network-style mount: the sample BBS seen through the
// FUSE latency passthrough of bench/ (latency_fs), where the door must find
// the mount by itself and take its look-ahead pool. Skipped where FUSE
// cannot be mounted.
#include <gtest/gtest.h>
#include <sys/vfs.h>

#include <cstdlib>

#include "machine/host/open_directory.h"
#include "packet/look_ahead.h"
#include "packet/scans.h"
#include "tests/packet/packet_fixture.h"

namespace packet_test {
namespace {

// Single quotes make the shell take blanks and characters such as $ in the path literally.
std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

// latency_fs over `source` at `point`, no delay, unmounted when it goes.
class LatencyMount {
 public:
  // Without the binary or /dev/fuse the constructor returns quietly with mounted_ false, and the
  // test decides what to do about it.
  LatencyMount(const fs::path& source, const fs::path& point) : point_(point) {
    const fs::path binary = fs::path(QUIV_DOOR_BINARY).parent_path() / "bench" / "latency_fs";
    if (!fs::exists(binary) || !fs::exists("/dev/fuse")) return;
    fs::create_directories(point);
    const std::string command = Quoted(binary) + " " + Quoted(source) + " " + Quoted(point) +
                                " 0 -o entry_timeout=0,attr_timeout=0 2>/dev/null";
    // std::system waits for the command, and only exit status 0 counts as mounted.
    mounted_ = std::system(command.c_str()) == 0;
  }
  ~LatencyMount() {
    // Only a mount made here is undone.
    if (mounted_) {
      [[maybe_unused]] const int unmounted =
          std::system(("fusermount3 -u " + Quoted(point_)).c_str());
    }
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path point_;
  bool mounted_ = false;
};

class NetworkScanTest : public PacketFixture {};

// Runs each scan method twice over the same sample, first on the local disk and then through the
// mount. The thread count must differ while the packet files stay the same.
TEST_F(NetworkScanTest, FuseMountGetsThePoolAndTheSamePacket) {
  for (const std::string method : {"FBBS", "FDB"}) {
    SCOPED_TRACE(method);
    sample_bbs::SampleOptions options;
    options.method = method;
    options.today = sample_bbs::CivilDate{2026, 3, 20};
    WriteBbs(options);
    const packet::ScanArguments arguments{"C:\\RA\\", "C:\\QUIV\\", "John Caller", "Star-Base",
                                          999};
    // On the local disk: no pool.
    EXPECT_FALSE(machine::on_network_storage(bbs_.root));
    // With 0 the count is left to the storage: 1 on the local disk, kMaxThreads on the mount
    // below.
    EXPECT_EQ(packet::LookupThreads(0, machine_->dos(), "C:\\FILES\\"), 1);
    ASSERT_TRUE(method == "FBBS" ? packet::ScanFbbs(*state_, arguments)
                                 : packet::ScanFdb(*state_, arguments));
    // Read into memory now, because the second scan writes to the same directory through the
    // mount.
    const quiv_test::PacketFiles local = quiv_test::ReadPacketFiles(quiv_host());

    // Declared before the machine and state that use it, so it is destroyed after them and
    // unmounts once they are gone.
    const LatencyMount mount(bbs_.root, root_.path() / "mnt");
    if (!mount.mounted()) GTEST_SKIP() << "no FUSE mount here (latency_fs, /dev/fuse)";
    machine::DriveTable drives;
    drives.map('C', root_.path() / "mnt" / "c");
    machine::Machine machine(drives, machine::make_null_console());
    door::DoorState state(machine);
    state.config = state_->config;
    state.caller = state_->caller;
    state.areas = state_->areas;
    state.user = state_->user;
    EXPECT_TRUE(machine::on_network_storage(root_.path() / "mnt"));
    EXPECT_EQ(packet::LookupThreads(0, machine.dos(), "C:\\FILES\\"),
              packet::LookAhead::kMaxThreads);
    // Removes the first run's file, so that the comparison cannot be met by a leftover.
    fs::remove(quiv_host() / "FILES.DAT");
    ASSERT_TRUE(method == "FBBS" ? packet::ScanFbbs(state, arguments)
                                 : packet::ScanFdb(state, arguments));
    const quiv_test::PacketFiles mounted = quiv_test::ReadPacketFiles(quiv_host());
    // Compared as text first, so that a failure prints what differs.
    EXPECT_EQ(quiv_test::DescribePacketDifferences(local, mounted), "");
    EXPECT_TRUE(mounted == local);
  }
}

}  // namespace
}  // namespace packet_test
