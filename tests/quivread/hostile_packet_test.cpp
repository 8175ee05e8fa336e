// The built reader on a packet of a few KB that unpacks to hundreds of MB:
// it refuses it and its peak memory stays far below what the packet states.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/door_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_archive.h"

namespace {

struct Finished {
  int exit_code = -1;
  long peak_rss_kb = 0;
};

Finished RunMeasured(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(quiv_test::ReaderBinary())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

TEST(HostilePacket, AFewKilobytesNeverTakeMuchMemory) {
  quiv_test::TempDir dir{"hostile-packet"};
  const auto packet = dir / "QUIVEvil.MO1";
  // Zeros make a header the reader refuses only once it has them all.
  quiv_test::WriteArchive(packet, "ustar", "bzip2",
                          {{"AREAS.DAT", "", std::size_t{200} << 20},
                           {"FILES.DAT", "", std::size_t{1} << 20},
                           {"DESC.DAT", "", std::size_t{1} << 20}});
  ASSERT_LT(std::filesystem::file_size(packet), 4096u);
  for (const char* command : {"areas", "files"}) {
    SCOPED_TRACE(command);
    const Finished run = RunMeasured({command, packet.string()});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_LT(run.peak_rss_kb, 128 * 1024);
  }
}

}  // namespace
