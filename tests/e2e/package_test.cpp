// The Debian package made from this build tree: unpacked into a scratch
// root, its door runs the sample BBS's automatic call to the end, its files
// are where a Debian system looks for them, and lintian finds no error.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStepTimeoutMs = 120000;

quiv_test::RunResult Shell(const std::string& command, const fs::path& cwd) {
  return quiv_test::run_door({"-c", command}, {}, cwd, kStepTimeoutMs, {}, "/bin/sh");
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto made = Shell("cpack -G DEB --config '" + std::string(QUIV_BUILD_DIR) +
                                "/CPackConfig.cmake' -B '" + (root / "out").string() + "' >/dev/null",
                            root.path());
    ASSERT_EQ(made.exit_code, 0) << made.stdout_text << made.stderr_text;
    for (const auto& entry : fs::directory_iterator(root / "out")) {
      if (entry.path().extension() == ".deb") deb = entry.path();
    }
    ASSERT_FALSE(deb.empty()) << "no .deb made";
    const auto unpacked = Shell("dpkg -x '" + deb.string() + "' installed", root.path());
    ASSERT_EQ(unpacked.exit_code, 0) << unpacked.stderr_text;
  }

  fs::path installed(const std::string& path) const { return root / "installed" / path; }

  quiv_test::TempDir root{"package"};
  fs::path deb;
};

TEST_F(PackageTest, NamedAsDebianNamesPackages) {
  const auto arch = Shell("dpkg --print-architecture", root.path());
  ASSERT_EQ(arch.exit_code, 0);
  const std::string expected = std::string("quivdoor_") + QUIV_VERSION + "_" +
                               arch.stdout_text.substr(0, arch.stdout_text.find('\n')) + ".deb";
  EXPECT_EQ(deb.filename().string(), expected);
  const auto fields = Shell("dpkg-deb -f '" + deb.string() + "' Depends Recommends", root.path());
  EXPECT_NE(fields.stdout_text.find("libncursesw6"), std::string::npos) << fields.stdout_text;
  EXPECT_NE(fields.stdout_text.find("Recommends: lrzsz, p7zip-full"), std::string::npos)
      << fields.stdout_text;
}

TEST_F(PackageTest, InstalledDoorRunsTheSampleBbsCall) {
  const fs::path door = installed("usr/bin/quivdoor");
  ASSERT_TRUE(fs::exists(door));
  const auto version = quiv_test::run_door({"--version"}, {}, root.path(), kStepTimeoutMs, {},
                                           door.string());
  EXPECT_EQ(version.stdout_text, std::string("quivdoor ") + QUIV_VERSION + "\n");
  // The caller's reader and the sysop's area tool come with it.
  for (const char* program : {"quivread", "quivdoor-areas"}) {
    const auto help = quiv_test::run_door({"--help"}, {}, root.path(), kStepTimeoutMs, {},
                                          installed(std::string("usr/bin/") + program).string());
    EXPECT_EQ(help.exit_code, 0) << program << ": " << help.stderr_text;
  }

  const auto bbs = sample_bbs::WriteSampleBbs(root / "bbs");
  const fs::path received = root / "received";
  std::vector<std::string> args = {"call-auto", received.string(), "--timeout", "60", "--",
                                   door.string()};
  args.insert(args.end(), bbs.door_args.begin(), bbs.door_args.end());
  args.push_back("/A");
  const auto call =
      quiv_test::run_door(args, bbs.environment, bbs.cwd, kStepTimeoutMs, {}, QUIV_SAMPLE_BINARY);
  ASSERT_EQ(call.exit_code, 0) << call.stdout_text << call.stderr_text;
  EXPECT_NE(call.stdout_text.find("received " + received.string()), std::string::npos)
      << call.stdout_text;
  EXPECT_NE(quiv_test::read_file_bytes(bbs.log_file()).find(" D/Led: "), std::string::npos);
}

TEST_F(PackageTest, ManualPagesAndDocumentationWhereDebianLooks) {
  // Every manual page of the source tree, compressed.
  for (const auto& page : fs::directory_iterator(fs::path(QUIV_SOURCE_DIR) / "man")) {
    if (page.path().extension() != ".1") continue;
    const fs::path installed_page =
        installed("usr/share/man/man1/" + page.path().filename().string() + ".gz");
    EXPECT_TRUE(fs::exists(installed_page)) << installed_page;
  }
  for (const char* file : {"README.md", "copyright", "changelog.gz", "examples/QUIV.CFG.stdio",
                           "examples/QUIV.CFG.serial", "examples/QUIV.CFG.socket",
                           "examples/QUIV.CFG.telnet", "examples/QUIV.CFG.door32", "examples/quivdoor-telnet.socket",
                           "examples/quivdoor-telnet@.service"}) {
    EXPECT_TRUE(fs::exists(installed("usr/share/doc/quivdoor/") / file)) << file;
  }
  const std::string socket =
      quiv_test::read_file_bytes(installed("usr/share/doc/quivdoor/examples/quivdoor-telnet.socket"));
  EXPECT_NE(socket.find("\nAccept=yes\n"), std::string::npos);
}

TEST_F(PackageTest, LintianFindsNoError) {
  if (Shell("command -v lintian", root.path()).exit_code != 0) {
    GTEST_SKIP() << "lintian is not installed (scripts/setup.sh installs it)";
  }
  const auto report = Shell("lintian --fail-on error '" + deb.string() + "' 2>&1", root.path());
  EXPECT_EQ(report.exit_code, 0) << report.stdout_text;
  EXPECT_EQ(report.stdout_text.find("E: "), std::string::npos) << report.stdout_text;
}

}  // namespace
