// The Debian packages made from this build tree: unpacked into a scratch
// root, the door runs the sample BBS's automatic call with an installed
// example QUIV.CFG as it is, the area tool reads the example area list, the
// files are where a Debian system looks for them, the programs are hardened,
// the example service is confined, and lintian finds nothing at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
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

// A sanitizer or debug build is built for the tests, not as Debian builds.
constexpr bool kDebianFlags =
#ifdef QUIV_DEBIAN_FLAGS_APPLIED
    true;
#else
    false;
#endif

bool Installed(const char* program) {
  return Shell(std::string("command -v ") + program + " >/dev/null", "/").exit_code == 0;
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto made = Shell("cpack -G DEB --config '" + std::string(QUIV_BUILD_DIR) +
                                "/CPackConfig.cmake' -B '" + (root / "out").string() + "' >/dev/null",
                            root.path());
    ASSERT_EQ(made.exit_code, 0) << made.stdout_text << made.stderr_text;
    for (const auto& entry : fs::directory_iterator(root / "out")) {
      if (entry.path().extension() != ".deb") continue;
      const std::string name = entry.path().filename().string();
      (name.starts_with("quivread_") ? reader_deb : door_deb) = entry.path();
    }
    ASSERT_FALSE(door_deb.empty()) << "no quivdoor package made";
    ASSERT_FALSE(reader_deb.empty()) << "no quivread package made";
    for (const fs::path& deb : {door_deb, reader_deb}) {
      const auto unpacked = Shell("dpkg -x '" + deb.string() + "' installed", root.path());
      ASSERT_EQ(unpacked.exit_code, 0) << unpacked.stderr_text;
    }
  }

  fs::path installed(const std::string& path) const { return root / "installed" / path; }
  std::string field(const fs::path& deb, const std::string& name) const {
    return Shell("dpkg-deb -f '" + deb.string() + "' " + name, root.path()).stdout_text;
  }
  std::string contents(const fs::path& deb) const {
    return Shell("dpkg-deb -c '" + deb.string() + "'", root.path()).stdout_text;
  }

  quiv_test::TempDir root{"package"};
  fs::path door_deb;
  fs::path reader_deb;
};

TEST_F(PackageTest, TwoPackagesNamedAsDebianNamesThem) {
  const auto arch = Shell("dpkg --print-architecture", root.path());
  ASSERT_EQ(arch.exit_code, 0);
  const std::string suffix = std::string("_") + QUIV_VERSION + "_" +
                             arch.stdout_text.substr(0, arch.stdout_text.find('\n')) + ".deb";
  EXPECT_EQ(door_deb.filename().string(), "quivdoor" + suffix);
  EXPECT_EQ(reader_deb.filename().string(), "quivread" + suffix);

  const std::string door = field(door_deb, "Depends Recommends Maintainer");
  EXPECT_NE(door.find("libncursesw6"), std::string::npos) << door;
  EXPECT_NE(door.find("libtelnet2"), std::string::npos) << door;
  EXPECT_NE(door.find("Recommends: lrzsz, p7zip-full"), std::string::npos) << door;
  // The maintainer is the project unless a distributor names itself.
  EXPECT_NE(door.find("Maintainer: QUIV-Door <"), std::string::npos) << door;
  EXPECT_EQ(door.find("example."), std::string::npos) << door;

  // The caller's reader comes alone: nothing of the door.
  const std::string reader = field(reader_deb, "Depends");
  EXPECT_NE(reader.find("libarchive13"), std::string::npos) << reader;
  const std::string reader_files = contents(reader_deb);
  EXPECT_NE(reader_files.find("./usr/bin/quivread\n"), std::string::npos) << reader_files;
  EXPECT_NE(reader_files.find("./usr/share/man/man1/quivread.1.gz\n"), std::string::npos);
  for (const char* door_file : {"bin/quivdoor", "quivdoor.1", "quivdoor-areas", "examples/"}) {
    EXPECT_EQ(reader_files.find(door_file), std::string::npos) << door_file;
  }
  const std::string door_files = contents(door_deb);
  EXPECT_EQ(door_files.find("bin/quivread"), std::string::npos) << door_files;
}

TEST_F(PackageTest, InstalledProgramsAnswerHelpAndVersion) {
  for (const char* program : {"quivdoor", "quivread", "quivdoor-areas"}) {
    SCOPED_TRACE(program);
    const std::string path = installed(std::string("usr/bin/") + program).string();
    const auto help = quiv_test::run_door({"--help"}, {}, root.path(), kStepTimeoutMs, {}, path);
    EXPECT_EQ(help.exit_code, 0) << help.stderr_text;
    EXPECT_EQ(help.stdout_text.rfind(std::string("Usage: ") + program + " ", 0), 0u)
        << help.stdout_text;
    EXPECT_GT(std::count(help.stdout_text.begin(), help.stdout_text.end(), '\n'), 5);
    const auto version = quiv_test::run_door({"--version"}, {}, root.path(), kStepTimeoutMs, {}, path);
    EXPECT_EQ(version.exit_code, 0) << version.stderr_text;
    EXPECT_EQ(version.stdout_text.rfind(std::string(program) + " ", 0), 0u) << version.stdout_text;
  }
}

// The installed stdio example as it is, on the sample BBS: the automatic
// call from the first key to the packet received.
TEST_F(PackageTest, InstalledDoorRunsACallWithTheInstalledExample) {
  const fs::path door = installed("usr/bin/quivdoor");
  const auto bbs = sample_bbs::WriteSampleBbs(root / "bbs");
  fs::copy_file(installed("usr/share/doc/quivdoor/examples/QUIV.CFG.stdio"), bbs.cwd / "QUIV.CFG",
                fs::copy_options::overwrite_existing);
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
  // The example's comments are plain comments: no warning about them.
  EXPECT_EQ(call.stderr_text.find("quivdoor: "), std::string::npos) << call.stderr_text;
  EXPECT_NE(quiv_test::read_file_bytes(bbs.log_file()).find(" D/Led: "), std::string::npos);
}

// The example area list as it is, over a drive C with its directories.
TEST_F(PackageTest, InstalledAreaToolReadsTheExampleAreaList) {
  const fs::path drive_c = root / "c";
  fs::create_directories(drive_c / "RA");
  for (const char* area : {"UPLOADS", "UTILS", "GAMES", "LINUX", "SYSOP"}) {
    fs::create_directories(drive_c / "FILES" / area);
    quiv_test::write_file_bytes(drive_c / "FILES" / area / "README.TXT", "a file");
  }
  const auto run = quiv_test::run_door(
      {installed("usr/share/doc/quivdoor/examples/quivdoor-areas.list").string(), "C:\\RA"},
      {{"QUIV_DRIVE_C", drive_c.string()}}, root.path(), kStepTimeoutMs, {},
      installed("usr/bin/quivdoor-areas").string());
  EXPECT_EQ(run.exit_code, 0) << run.stdout_text << run.stderr_text;
  EXPECT_NE(run.stdout_text.find("FILES.RA: written (5 areas)"), std::string::npos) << run.stdout_text;
  EXPECT_TRUE(fs::exists(drive_c / "FILES" / "SYSOP" / "FILES.BBS"));
}

TEST_F(PackageTest, ManualPagesAndDocumentationWhereDebianLooks) {
  // Every manual page of the source tree, compressed, in its section.
  for (const auto& page : fs::directory_iterator(fs::path(QUIV_SOURCE_DIR) / "man")) {
    const std::string name = page.path().filename().string();
    const std::string section = page.path().extension().string().substr(1);
    const fs::path installed_page = installed("usr/share/man/man" + section + "/" + name + ".gz");
    EXPECT_TRUE(fs::exists(installed_page)) << installed_page;
  }
  for (const char* file :
       {"quivdoor/README.md", "quivdoor/copyright", "quivdoor/changelog.gz",
        "quivdoor/examples/QUIV.CFG.stdio", "quivdoor/examples/QUIV.CFG.serial",
        "quivdoor/examples/QUIV.CFG.socket", "quivdoor/examples/QUIV.CFG.telnet", "quivdoor/examples/QUIV.CFG.door32",
        "quivdoor/examples/quivdoor-areas.list", "quivdoor/examples/quivdoor-telnet.socket",
        "quivdoor/examples/quivdoor-telnet@.service", "quivread/copyright",
        "quivread/changelog.gz"}) {
    EXPECT_TRUE(fs::exists(installed("usr/share/doc/") / file)) << file;
  }
  // The sysop's README, not the developers'.
  const std::string readme = quiv_test::read_file_bytes(installed("usr/share/doc/quivdoor/README.md"));
  for (const char* developers : {"scripts/", "build/", "fuzz", "ctest"}) {
    EXPECT_EQ(readme.find(developers), std::string::npos) << developers;
  }
  EXPECT_NE(readme.find("ztelnet"), std::string::npos);
  // MIT, as LICENSE at the root says, and the linked libraries named.
  const std::string copyright = quiv_test::read_file_bytes(installed("usr/share/doc/quivdoor/copyright"));
  EXPECT_NE(copyright.find("\nLicense: Expat\n"), std::string::npos) << copyright;
  EXPECT_NE(copyright.find("libtelnet"), std::string::npos) << copyright;
  EXPECT_NE(quiv_test::read_file_bytes(fs::path(QUIV_SOURCE_DIR) / "LICENSE").find("MIT License"),
            std::string::npos);
  const std::string socket =
      quiv_test::read_file_bytes(installed("usr/share/doc/quivdoor/examples/quivdoor-telnet.socket"));
  EXPECT_NE(socket.find("\nAccept=yes\n"), std::string::npos);
}

// Debian's hardening: full RELRO with BIND_NOW, fortified functions, the
// stack protector.
TEST_F(PackageTest, ProgramsAreHardened) {
  if (!kDebianFlags) GTEST_SKIP() << "this build has no Debian flags (a sanitizer or debug build)";
  if (!Installed("readelf")) GTEST_SKIP() << "readelf is not installed";
  for (const char* program : {"quivdoor", "quivread"}) {
    SCOPED_TRACE(program);
    const fs::path path = installed(std::string("usr/bin/") + program);
    const std::string headers = Shell("readelf -lW '" + path.string() + "'", root.path()).stdout_text;
    EXPECT_NE(headers.find("GNU_RELRO"), std::string::npos);
    const std::string dynamic = Shell("readelf -dW '" + path.string() + "'", root.path()).stdout_text;
    EXPECT_TRUE(std::regex_search(dynamic, std::regex("BIND_NOW|FLAGS_1.*NOW"))) << dynamic;
    const std::string symbols = Shell("readelf --dyn-syms -W '" + path.string() + "'", root.path()).stdout_text;
    EXPECT_NE(symbols.find("__stack_chk_fail"), std::string::npos);
    EXPECT_TRUE(std::regex_search(symbols, std::regex("__[a-z]+_chk@"))) << "no fortified call";
  }
}

// The example service is a confined local test: exposure 3 or lower.
TEST_F(PackageTest, ExampleServiceIsConfined) {
  if (!Installed("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  const auto report = Shell(
      "systemd-analyze security --offline=true --no-pager quivdoor-telnet@.service 2>&1",
      installed("usr/share/doc/quivdoor/examples"));
  std::smatch level;
  ASSERT_TRUE(std::regex_search(report.stdout_text, level,
                                std::regex("Overall exposure level for [^:]*: ([0-9.]+)")))
      << report.stdout_text;
  EXPECT_LE(std::stod(level[1]), 3.0) << report.stdout_text;
}

TEST_F(PackageTest, LintianFindsNothing) {
  if (!kDebianFlags) GTEST_SKIP() << "this build has no Debian flags (a sanitizer or debug build)";
  if (!Installed("lintian")) GTEST_SKIP() << "lintian is not installed (scripts/setup.sh installs it)";
  // Tags go to standard output; lintian's own remarks (running as root) to standard error.
  const auto report = Shell("lintian --pedantic -I '" + door_deb.string() + "' '" +
                                reader_deb.string() + "' 2>/dev/null",
                            root.path());
  EXPECT_EQ(report.stdout_text, "");
}

}  // namespace

// The reader's web page comes with the reader, and the reader says where it
// is: in the build tree beside it, installed under share/quivread/.
TEST_F(PackageTest, TheReaderNamesItsWebPage) {
#ifndef QUIV_PAGE
  GTEST_SKIP() << "quivread.html is not built (no em++)";
#else
  const fs::path page = installed("usr/share/quivread/quivread.html");
  ASSERT_TRUE(fs::exists(page));
  EXPECT_EQ(quiv_test::read_file_bytes(page), quiv_test::read_file_bytes(QUIV_PAGE));
  const auto named = quiv_test::run_door({"--html"}, {}, root.path(), kStepTimeoutMs, {},
                                         installed("usr/bin/quivread").string());
  EXPECT_EQ(named.exit_code, 0) << named.stderr_text;
  EXPECT_EQ(named.stdout_text, page.string() + "\n");
  const auto built = quiv_test::run_door({"--html"}, {}, root.path(), kStepTimeoutMs, {},
                                         quiv_test::ReaderBinary());
  EXPECT_EQ(built.stdout_text, std::string(QUIV_PAGE) + "\n");
  // Without a page anywhere it looks, the reader says where it looked.
  const fs::path lone = root / "lone" / "bin" / "quivread";
  fs::create_directories(lone.parent_path());
  fs::copy_file(quiv_test::ReaderBinary(), lone);
  const auto missing =
      quiv_test::run_door({"--html"}, {}, root.path(), kStepTimeoutMs, {}, lone.string());
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.stderr_text.find("quivread.html is not installed (looked at " +
                                     (lone.parent_path() / "quivread.html").string()),
            std::string::npos)
      << missing.stderr_text;
#endif
}
