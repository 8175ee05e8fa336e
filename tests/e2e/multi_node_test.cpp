// Doors on several nodes at once, started by one BBS with one QUIV.CFG: they
// share QUIV_DIR, USERS.DAT and the current directory, and every packet holds
// exactly its own caller's areas and name. Real 7-Zip packs; the sender
// copies the packet where the test can see what each node sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/expected_packet.h"
#include "tests/support/temp_dir.h"
#include "tests/support/work_dir.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;
using quiv_test::DoorProcess;

constexpr int kPackTimeoutMs = 120000;
constexpr std::string_view kDaysPrompt = " Days to scan back:";
constexpr std::string_view kDownloadPrompt = "] to cancel.";

struct Node {
  sample_bbs::SampleBbs bbs;
  fs::path sent;  // where the node's sender copies its packet
  std::unique_ptr<DoorProcess> door;
};

class MultiNodeTest : public ::testing::Test {
 protected:
  // Callers on odd nodes have level 10, on even ones 65535: their area
  // tables differ, and a packet built for one is wrong for the other.
  std::vector<Node> StartNodes(int count) {
    std::vector<Node> nodes(static_cast<std::size_t>(count));
    fs::create_directories(root.path() / "sent");
    for (int k = 1; k <= count; ++k) {
      Node& node = nodes[static_cast<std::size_t>(k - 1)];
      sample_bbs::SampleOptions options;
      options.node = std::to_string(k);
      options.node_dir = "C:\\RA\\NODE" + std::to_string(k);
      options.caller_name = "Caller Number " + std::to_string(k);
      options.security_level = k % 2 == 1 ? 10 : 65535;
      // The shared files come out the same for every node; the drop files are the node's.
      node.bbs = sample_bbs::WriteSampleBbs(root.path() / "bbs", options);
      node.sent = root.path() / "sent" / (std::to_string(k) + ".zip");
    }
    sample_bbs::QuivConfig config = nodes[0].bbs.config;
    config.dl_com = "cp $2 \"$SENT_TO\"";
    quiv_test::write_file_bytes(nodes[0].bbs.cwd / "QUIV.CFG", sample_bbs::QuivCfg(config));
    for (Node& node : nodes) {
      quiv_test::DoorOptions options;
      options.args = node.bbs.door_args;
      options.args.push_back("/A");
      options.env = node.bbs.environment;
      options.env["SENT_TO"] = node.sent.string();
      options.cwd = node.bbs.cwd;
      node.door = std::make_unique<DoorProcess>(options);
    }
    return nodes;
  }

  quiv_test::TempDir root{"multi-node"};
};

TEST_F(MultiNodeTest, EachPacketHoldsItsOwnCallersAreasAndName) {
  for (const int count : {2, 16}) {
    SCOPED_TRACE(std::to_string(count) + " nodes");
    fs::remove_all(root.path() / "bbs");
    fs::remove_all(root.path() / "sent");
    std::vector<Node> nodes = StartNodes(count);
    for (Node& node : nodes) {
      ASSERT_TRUE(node.door->wait_caller_text(kDaysPrompt)) << node.door->caller_screen().dump();
    }
    // Every node packs at the same moment, then sends.
    for (Node& node : nodes) node.door->send_caller("\r");
    for (Node& node : nodes) {
      ASSERT_TRUE(node.door->wait_caller_text(kDownloadPrompt, kPackTimeoutMs))
          << node.door->caller_screen().dump();
    }
    for (Node& node : nodes) node.door->send_caller("\r");
    for (Node& node : nodes) EXPECT_EQ(node.door->wait_exit(kPackTimeoutMs), 0);

    for (const Node& node : nodes) {
      SCOPED_TRACE(node.bbs.options.caller_name);
      const fs::path unpacked = root.path() / "unpacked";
      fs::remove_all(unpacked);
      std::string output;
      ASSERT_TRUE(quiv_test::UnpackPacket(node.sent, unpacked, &output)) << output;
      const auto expected = quiv_test::ExpectedSamplePacketFiles(
          node.bbs, {.method = "FBBS", .days_back = 14, .today = node.bbs.today, .unselected = {}});
      EXPECT_EQ(quiv_test::DescribePacketDifferences(expected, quiv_test::ReadPacketFiles(unpacked)),
                "");
    }
    // Every caller got a record of their own, and no call left anything behind.
    const fs::path quiv_dir = nodes[0].bbs.cwd;
    EXPECT_EQ(fs::file_size(quiv_dir / "USERS.DAT"), 300u * static_cast<unsigned>(count));
    EXPECT_TRUE(quiv_test::CallWorkDirectories(quiv_dir).empty());
    for (const char* name : {"AREAS.DAT", "FILES.DAT", "DESC.DAT", "quivcomp.tmp"}) {
      EXPECT_FALSE(fs::exists(quiv_dir / name)) << name;
    }
  }
}

// Another node that keeps USERS.DAT locked: the door waits, but not for
// ever, and a caller who hangs up meanwhile ends the wait.
class HeldUserFile {
 public:
  explicit HeldUserFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    locked_ = fd_ >= 0 && ::fcntl(fd_, F_SETLK, &whole) == 0;
  }
  ~HeldUserFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldUserFile(const HeldUserFile&) = delete;
  HeldUserFile& operator=(const HeldUserFile&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

// Whether the door (process `pid`, past its exec) has `path` open: it is
// then at its lock.
bool HasOpen(pid_t pid, const fs::path& path) {
  std::error_code error;
  const fs::path proc = "/proc/" + std::to_string(pid);
  if (fs::read_symlink(proc / "exe", error) != fs::canonical(quiv_test::DoorBinary())) return false;
  for (const auto& fd : fs::directory_iterator(proc / "fd", error)) {
    if (fs::read_symlink(fd.path(), error) == path) return true;
  }
  return false;
}

TEST_F(MultiNodeTest, WaitsForALockedUserFileEnd) {
  const sample_bbs::SampleBbs bbs = sample_bbs::WriteSampleBbs(root.path() / "bbs");
  const fs::path users = bbs.cwd / "USERS.DAT";
  quiv_test::DoorOptions options;
  options.args = bbs.door_args;
  options.env = bbs.environment;
  options.cwd = bbs.cwd;

  {
    SCOPED_TRACE("the caller hangs up");
    HeldUserFile held(users);
    ASSERT_TRUE(held.locked());
    DoorProcess door(options);
    ASSERT_TRUE(door.wait_until([&] { return HasOpen(door.pid(), users); }));
    door.hang_up();
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(door.stderr_text(), "");  // the normal way out
    EXPECT_EQ(fs::file_size(users), 0u);
  }
  {
    SCOPED_TRACE("the lock is never let go");
    HeldUserFile held(users);
    ASSERT_TRUE(held.locked());
    DoorProcess door(options);
    EXPECT_EQ(door.wait_exit(60000), 0);
    const std::string errors = door.stderr_text();
    // A line of ours names the file and why, before the error exit's own.
    EXPECT_NE(errors.find("quivdoor: error 70: C:\\QUIV\\USERS.DAT (" + users.string() +
                          "): locked by another node for 30 s"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("ERROR -  70 "), std::string::npos) << errors;
    EXPECT_FALSE(door.caller_screen().contains("]uit QUIV Door"));
  }
}

}  // namespace
