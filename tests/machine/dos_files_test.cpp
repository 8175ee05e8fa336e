/*
 * Tests file access by DOS path against real files in a temporary tree, where drive C: is the
 * directory c under root(). A typical test puts host files in place, opens them through dos() and
 * compares the lines, the bytes on the host or the error number carried by DosFailure. Text files
 * come first, then binary files, name lookup, locks, error numbers and deletion. Concurrent
 * appends, lock probes and the descriptor limit use child processes, because locks and limits
 * belong to a process.
 */
#include "machine/dos/files.h"

#include <sys/resource.h>

#include <array>
#include <chrono>
#include <map>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/machine/dos_fixture.h"

namespace quiv_test {
namespace {

using machine::CreateMode;
using machine::DosErrorCode;
using machine::DosFailure;

// Stops at the first empty optional. An empty line is a string of length zero and does not end the
// loop.
std::vector<std::string> read_all_lines(machine::TextReader reader) {
  std::vector<std::string> lines;
  while (std::optional<std::string> line = reader.read_line()) lines.push_back(*line);
  return lines;
}

// The door error number a call throws, 0 when it does not throw.
int error_number_of(const std::function<void()>& call) {
  // Only DosFailure is turned into a number; another exception passes through and fails the test.
  try {
    call();
  } catch (const DosFailure& failure) {
    return failure.number();
  }
  return 0;
}

class DosFilesTest : public DosFixture {};

TEST_F(DosFilesTest, TextLinesEndInCrLfOrLf) {
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Longer than one read, which takes 65,536 bytes: the 65,535 letters of first_chunk and their CR
  // fill it exactly, and the LF comes with the next read. The reader has to remember the CR until
  // then.
  const std::string long_line(70000, 'x');
  const std::string first_chunk(65535, 'a');  // its CR is the last byte of the first read
  // A CR is dropped before an LF and at the end of the file, and kept anywhere else. Ctrl-Z ends
  // the text where it stands, but characters before it on the same line still form a line.
  const std::vector<Case> cases = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"bare LF, no final end", "one\ntwo", {"one", "two"}},
      {"empty lines", "a\r\n\r\n\nb\n", {"a", "", "", "b"}},
      {"lone CR stays in the line", "a\rb\n", {"a\rb"}},
      {"CR before the end of the file", "a\r\nb\r", {"a", "b"}},
      {"empty file", "", {}},
      {"Ctrl-Z ends the text", "a\r\nb\x1Ajunk\r\n", {"a", "b"}},
      {"only Ctrl-Z", "\x1A\r\n", {}},
      {"line longer than a read", long_line + "\r\ny", {long_line, "y"}},
      {"CR LF across two reads", first_chunk + "\r\nb", {first_chunk, "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    put("c/TEXT.TXT", c.bytes);
    EXPECT_EQ(read_all_lines(dos().open_text_read("C:\\text.txt")), c.lines);
  }
}

TEST_F(DosFilesTest, ReadingPastTheEndIsError62) {
  put("c/TWO.TXT", "one\r\ntwo\r\n");
  machine::TextReader reader = dos().open_text_read("C:\\TWO.TXT");
  EXPECT_EQ(reader.read_line_or_fail(), "one");
  EXPECT_FALSE(reader.at_end());
  EXPECT_EQ(reader.read_line_or_fail(), "two");
  // True directly after the last line, without a failed read first, so a loop that tests at_end()
  // before each read never meets error 62.
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(error_number_of([&] { reader.read_line_or_fail(); }), 62);
  put("c/EMPTY.TXT", "");
  EXPECT_EQ(error_number_of([&] { dos().open_text_read("C:\\EMPTY.TXT").read_line_or_fail(); }),
            62);
}

TEST_F(DosFilesTest, WrittenTextEndsInCrLf) {
  {
    machine::TextWriter writer = dos().open_text_write("C:\\out.txt");
    writer.write_line("one");
    writer.write_line("");
    writer.close();
  }
  EXPECT_EQ(read_file_bytes(root() / "c/out.txt"), "one\r\n\r\n");
  {
    machine::TextWriter writer = dos().open_text_write("C:\\OUT.TXT");  // same file, emptied
    // There is no close() here, so the writer's destructor must have brought the line into the
    // file by the end of the block.
    writer.write_line("two");
  }
  {
    machine::TextWriter writer = dos().open_text_append("c:\\Out.Txt");
    writer.write_line("three");
  }
  EXPECT_EQ(read_file_bytes(root() / "c/out.txt"), "two\r\nthree\r\n");
  // OUT.TXT and Out.Txt had to find the existing out.txt; a file of this name would mean that a
  // second one was created beside it.
  EXPECT_FALSE(std::filesystem::exists(root() / "c/OUT.TXT"));
  // Appending creates a missing file. The temporary writer is destroyed at the end of the
  // statement, before the file is read.
  dos().open_text_append("C:\\NEW.LOG").write_line("created");
  EXPECT_EQ(read_file_bytes(root() / "c/NEW.LOG"), "created\r\n");
}

// Several nodes append to one log: every line must arrive whole.
TEST_F(DosFilesTest, ConcurrentAppendsKeepLinesWhole) {
  constexpr int kWriters = 8;
  constexpr int kLines = 200;
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t child = fork();
    if (child == 0) {
      // Stays 1 until all lines are written, so an exception caught below shows up as a failed
      // child. It must not leave this block, or the child would carry on as a second test runner.
      int code = 1;
      try {
        machine::DriveTable drives;
        drives.map('C', root() / "c");
        const machine::Dos own(drives);
        for (int line = 0; line < kLines; ++line) {
          // Opened and closed again for each line, so that the writers interleave and each open
          // has to find the current end of the file.
          machine::TextWriter log = own.open_text_append("C:\\SHARED.LOG");
          log.write_line("writer " + std::to_string(writer) + " line " + std::to_string(line) +
                         " " + std::string(200, static_cast<char>('a' + writer)));
          log.close();
        }
        code = 0;
      } catch (...) {
      }
      // Leaves without running the exit handlers or flushing the stdio buffers that fork copied
      // from the test program.
      _exit(code);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string bytes = read_file_bytes(root() / "c/SHARED.LOG");
  // A writer not seen yet starts at 0, so each writer's numbers must arrive as 0, 1, 2 and so on
  // without gap or repeat. Lines of different writers may mix in any order.
  std::map<int, int> next_line;
  std::size_t start = 0;
  int total = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "torn last line";
    std::istringstream line(bytes.substr(start, end - start));
    std::string word, filler, rest;
    int writer = -1, number = -1;
    line >> word >> writer >> filler >> number >> rest;
    ASSERT_TRUE(writer >= 0 && writer < kWriters) << bytes.substr(start, end - start);
    EXPECT_EQ(number, next_line[writer]++) << "writer " << writer;
    // Each writer fills its lines with a letter of its own, so text from another writer inside the
    // line shows up here.
    EXPECT_EQ(rest, std::string(200, static_cast<char>('a' + writer)));
    start = end + 2;
    ++total;
  }
  EXPECT_EQ(total, kWriters * kLines);
}

TEST_F(DosFilesTest, BinaryFilesByOffset) {
  // A missing file is an empty optional and not a failure, unlike the missing directory at the end
  // of this test, which throws 76.
  EXPECT_FALSE(dos().open_binary("C:\\REC.DAT", CreateMode::kNever).has_value());
  {
    std::optional<machine::BinaryFile> file = dos().open_binary("C:\\REC.DAT", CreateMode::kIfMissing);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->length(), 0u);
    const std::array<std::uint8_t, 3> abc = {'a', 'b', 'c'};
    // Writing at 10 in an empty file leaves a gap of ten bytes that read as zero, and the length
    // becomes 10 + 3 = 13.
    file->write_at(10, abc);
    EXPECT_EQ(file->length(), 13u);
    std::array<std::uint8_t, 8> out;
    // The filler shows which bytes a read touched. From offset 9 only 13 - 9 = 4 bytes are left:
    // one zero from the gap and then abc. out[4] must keep its EEh.
    out.fill(0xEE);
    EXPECT_EQ(file->read_at(9, out), 4u);  // short at the end
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 'a');
    EXPECT_EQ(out[3], 'c');
    EXPECT_EQ(out[4], 0xEE);
    // Reading at the end or far beyond it gives a count of 0 and no error.
    EXPECT_EQ(file->read_at(13, out), 0u);
    EXPECT_EQ(file->read_at(1000, out), 0u);
  }
  {
    std::optional<machine::BinaryFile> file = dos().open_binary("c:\\rec.dat", CreateMode::kNever);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->length(), 13u);
    file = dos().open_binary("C:\\Rec.Dat", CreateMode::kIfMissing);  // kept
    EXPECT_EQ(file->length(), 13u);
    file = dos().open_binary("C:\\REC.DAT", CreateMode::kTruncate);
    EXPECT_EQ(file->length(), 0u);
  }
  EXPECT_EQ(error_number_of([&] { dos().open_binary("C:\\NODIR\\REC.DAT", CreateMode::kNever); }),
            76);
}

// What the door only reads it opens for reading only: nothing is created,
// any spelling finds the file, and a write is refused.
TEST_F(DosFilesTest, BinaryFilesForReadingOnly) {
  EXPECT_FALSE(dos().open_binary_read("C:\\RO.DAT").has_value());
  EXPECT_FALSE(std::filesystem::exists(root() / "c" / "RO.DAT"));
  put("c/Ro.Dat", "bytes");
  for (const char* spelling : {"C:\\Ro.Dat", "C:\\RO.DAT"}) {
    SCOPED_TRACE(spelling);
    std::optional<machine::BinaryFile> file = dos().open_binary_read(spelling);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->length(), 5u);
    std::array<std::uint8_t, 5> out{};
    EXPECT_EQ(file->read_at(0, out), 5u);
    EXPECT_EQ(out[0], 'b');
    const std::array<std::uint8_t, 1> one = {'x'};
    // The same number as for a denied permission, although here it is the way the file was opened
    // that forbids the write.
    EXPECT_EQ(error_number_of([&] { file->write_at(0, one); }), 70);
  }
  EXPECT_EQ(error_number_of([&] { dos().open_binary_read("C:\\NODIR\\RO.DAT"); }), 76);
}

// Opening takes a shortcut for names spelled as they exist; it must open the
// file the resolver names, and never one beside the drive.
TEST_F(DosFilesTest, OpensTheFileTheResolverNames) {
  // Two host names that differ only in case and are one name to DOS. Their contents tell which of
  // them was opened.
  put("c/Twin/README.TXT", "upper");
  put("c/Twin/readme.txt", "lower");
  put("c/Twin/Sub/A.TXT", "sub");
  put("OUTSIDE.TXT", "outside");
  struct Case {
    const char* label;
    std::string path;
    std::string text;  // "" = not found
  };
  // An exact spelling wins. Otherwise the first match in byte order is taken, where capitals sort
  // before small letters, so Readme.txt opens README.TXT.
  const std::vector<Case> cases = {
      {"exact", "C:\\Twin\\readme.txt", "lower"},
      {"exact, other variant", "C:\\Twin\\README.TXT", "upper"},
      {"no exact spelling: first in byte order", "C:\\TWIN\\Readme.txt", "upper"},
      {"dot and dot-dot inside the drive", "C:\\Twin\\.\\Sub\\..\\readme.txt", "lower"},
      {"dot-dot clamped at the root", "C:\\..\\OUTSIDE.TXT", ""},
      {"directory spelled otherwise", "C:\\twin\\sub\\a.txt", "sub"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.text.empty()) {
      EXPECT_EQ(error_number_of([&] { dos().open_text_read(c.path); }), 53);
      EXPECT_FALSE(dos().open_binary(c.path, CreateMode::kNever).has_value());
      continue;
    }
    EXPECT_EQ(read_all_lines(dos().open_text_read(c.path)), std::vector<std::string>{c.text});
    std::optional<machine::BinaryFile> file = dos().open_binary(c.path, CreateMode::kNever);
    ASSERT_TRUE(file.has_value());
    std::string bytes(file->length(), '\0');
    file->read_at(0, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(bytes, c.text);
  }
}

// The length known from the open is not trusted past a lock: other nodes
// write the file under it.
TEST_F(DosFilesTest, LengthIsFreshOnceLocked) {
  const std::filesystem::path host = put("c/USERS.DAT", std::string(100, 'u'));
  std::optional<machine::BinaryFile> file = dos().open_binary("C:\\USERS.DAT", CreateMode::kNever);
  ASSERT_TRUE(file.has_value());
  // Grows the file behind the open handle: a length remembered from the open would still say 100
  // below.
  write_file_bytes(host, std::string(300, 'u'));  // another node, between open and lock
  ASSERT_EQ(file->lock_exclusive(std::chrono::seconds(5), [] { return false; }),
            machine::BinaryFile::LockWait::kLocked);
  EXPECT_EQ(file->length(), 300u);
  file->unlock();
}

// The lock is seen by other processes until it is released.
TEST_F(DosFilesTest, ExclusiveLockOnTheWholeFile) {
  put("c/USERS.DAT", std::string(600, '\0'));
  const std::string host = (root() / "c/USERS.DAT").string();
  const auto lock_type_seen_by_another_process = [&] {
    // The probe needs a process of its own, because F_GETLK does not report record locks held by
    // the process that asks. It sets no lock: l_type comes back as F_UNLCK if one could be had,
    // else as the type of the lock in the way.
    return run_in_child([&] {
      const int fd = open(host.c_str(), O_RDWR);
      struct flock probe {};
      probe.l_type = F_WRLCK;
      probe.l_whence = SEEK_SET;
      // One byte in the middle of the 600 is enough, since a lock on the whole file covers it.
      probe.l_start = 300;
      probe.l_len = 1;
      if (fd < 0 || fcntl(fd, F_GETLK, &probe) != 0) return 99;
      return static_cast<int>(probe.l_type);
    });
  };
  std::optional<machine::BinaryFile> file = dos().open_binary("C:\\USERS.DAT", CreateMode::kIfMissing);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(lock_type_seen_by_another_process(), F_UNLCK);
  ASSERT_EQ(file->lock_exclusive(std::chrono::seconds(5), [] { return false; }),
            machine::BinaryFile::LockWait::kLocked);
  EXPECT_EQ(lock_type_seen_by_another_process(), F_WRLCK);
  file->unlock();
  EXPECT_EQ(lock_type_seen_by_another_process(), F_UNLCK);
  // Locked again and then closed without unlock(), as closing has to release the lock too.
  ASSERT_EQ(file->lock_exclusive(std::chrono::seconds(5), [] { return false; }),
            machine::BinaryFile::LockWait::kLocked);
  file->close();
  EXPECT_EQ(lock_type_seen_by_another_process(), F_UNLCK);
}

TEST_F(DosFilesTest, HostFailuresBecomeDoorErrorNumbers) {
  put("c/RA/FILES.RA");
  dir("c/RA/SUB");
  // Opening a FIFO for reading can wait for a writer without end, so the door has to refuse it
  // with 75 and not hang.
  ASSERT_EQ(mkfifo((root() / "c/RA/EXITINFO.BBS").c_str(), 0644), 0);
  struct Case {
    const char* label;
    std::function<void()> call;
    int number;
  };
  const std::string long_name(300, 'N');
  // 53 is a missing file in a directory that exists, 76 a missing directory or unmapped drive, and
  // 75 a directory or FIFO where a file is needed. The long name exceeds the 255 bytes Linux file
  // systems commonly allow and gives 64. Writes to /dev/full fail with ENOSPC, which becomes 61.
  // That row and the last one pass host paths instead of DOS names.
  const std::vector<Case> cases = {
      {"missing file", [&] { dos().open_text_read("C:\\RA\\NONE.TXT"); }, 53},
      {"missing directory", [&] { dos().open_text_read("C:\\NONE\\X.TXT"); }, 76},
      {"missing directory, append", [&] { dos().open_text_append("C:\\NONE\\X.LOG"); }, 76},
      {"unmapped drive", [&] { dos().open_text_write("Q:\\X.TXT"); }, 76},
      {"directory read as text", [&] { dos().open_text_read("C:\\RA\\SUB"); }, 75},
      {"directory written as text", [&] { dos().open_text_write("C:\\ra\\sub"); }, 75},
      {"directory as a record file",
       [&] { dos().open_binary("C:\\RA\\SUB", CreateMode::kIfMissing); }, 75},
      {"FIFO read as a record file",
       [&] { dos().open_binary("C:\\RA\\EXITINFO.BBS", CreateMode::kNever); }, 75},
      {"FIFO read as text", [&] { dos().open_text_read("C:\\RA\\exitinfo.bbs"); }, 75},
      {"name too long", [&] { dos().open_text_write("C:\\RA\\" + long_name); }, 64},
      {"disk full", [&] { dos().open_text_write("/dev/full").write_line("x"); }, 61},
      {"host path missing", [&] { dos().open_text_read((root() / "nope/x").string()); }, 76},
  };
  for (const Case& c : cases) EXPECT_EQ(error_number_of(c.call), c.number) << c.label;
}

// A sysop reads which file failed, as the door named it and where it is on the host.
TEST_F(DosFilesTest, FailuresNameTheDosPathTheHostFileAndTheCause) {
  put("c/RA/EMPTY.TXT", "");
  put("c/RA/Files.Ra", "");
  dir("c/RA/SUB");
  struct Case {
    const char* label;
    std::function<void()> call;
    std::string dos;
    std::string host;  // under the fixture's root
    std::string cause;
  };
  // The DOS path is expected exactly as the caller spelled it, the host path as it is spelled on
  // disk: C:\ra\files.ra belongs to c/RA/Files.Ra. For a missing file the host path says where it
  // would have been.
  const std::vector<Case> cases = {
      {"missing file", [&] { dos().open_text_read("C:\\RA\\NONE.TXT"); }, "C:\\RA\\NONE.TXT",
       "c/RA/NONE.TXT", "no such file"},
      {"missing directory", [&] { dos().open_text_append("C:\\NOLOG\\RA1.LOG"); },
       "C:\\NOLOG\\RA1.LOG", "c/NOLOG/RA1.LOG", "no such directory"},
      {"a directory", [&] { dos().open_binary("C:\\ra\\sub", CreateMode::kIfMissing); },
       "C:\\ra\\sub", "c/RA/SUB", "a directory, not a file"},
      {"read past the end", [&] { dos().open_text_read("C:\\RA\\EMPTY.TXT").read_line_or_fail(); },
       "C:\\RA\\EMPTY.TXT", "c/RA/EMPTY.TXT", "read past the end of the file"},
      {"found in another case", [&] { dos().open_text_read("C:\\ra\\files.ra").read_line_or_fail(); },
       "C:\\ra\\files.ra", "c/RA/Files.Ra", "read past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      c.call();
      // Reached only if the call did not throw; without it such a case would pass unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const DosFailure& failure) {
      EXPECT_EQ(failure.file().dos, c.dos);
      EXPECT_EQ(failure.file().host, (root() / c.host).string());
      EXPECT_EQ(failure.cause(), c.cause);
      EXPECT_EQ(failure.file().describe(), c.dos + " (" + (root() / c.host).string() + ")");
    }
  }
}

TEST_F(DosFilesTest, TooManyOpenFilesIs67) {
  put("c/A.TXT");
  // Runs in a child because the hard limit is lowered too, which an ordinary process cannot raise
  // again.
  const int number = run_in_child([&] {
    // The same failure once with room to spare, so that nothing but the open
    // itself needs a descriptor below (sanitizers check types through one).
    error_number_of([&] { dos().open_text_read("C:\\NONE.TXT"); });
    // dup returns the lowest free number, and the limit is one more than the highest number
    // allowed. With 0 to 5 in use both are 6, so the next open fails with EMFILE.
    const int lowest_free = dup(0);
    close(lowest_free);
    const rlimit limit = {static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 99;
    return error_number_of([&] { dos().open_text_read("C:\\A.TXT"); });
  });
  EXPECT_EQ(number, 67);
}

TEST_F(DosFilesTest, PermissionDeniedIs70) {
  // Permission bits do not stop root, so the opens below would succeed.
  if (geteuid() == 0) GTEST_SKIP() << "root reads and writes every file";
  const std::filesystem::path file = put("c/LOCKED.TXT");
  std::filesystem::permissions(file, std::filesystem::perms::none);
  EXPECT_EQ(error_number_of([&] { dos().open_text_read("C:\\LOCKED.TXT"); }), 70);
  EXPECT_EQ(error_number_of([&] { dos().open_text_append("C:\\LOCKED.TXT"); }), 70);
}

TEST(DosErrors, HostErrnoMapping) {
  struct Case {
    int host_errno;
    DosErrorCode dos;
    int door;
  };
  // Each errno has two translations. The DOS code is the coarser one: EACCES and EISDIR are both
  // kAccessDenied, while the door numbers keep them apart as 70 and 75.
  const Case cases[] = {
      {ENOENT, DosErrorCode::kFileNotFound, 53},   {ENOTDIR, DosErrorCode::kPathNotFound, 76},
      {EACCES, DosErrorCode::kAccessDenied, 70},   {EROFS, DosErrorCode::kAccessDenied, 70},
      {ENOSPC, DosErrorCode::kDiskFull, 61},       {EDQUOT, DosErrorCode::kDiskFull, 61},
      {EMFILE, DosErrorCode::kTooManyOpenFiles, 67}, {ENFILE, DosErrorCode::kTooManyOpenFiles, 67},
      {EIO, DosErrorCode::kGeneralFailure, 57},    {ENAMETOOLONG, DosErrorCode::kInvalidName, 64},
      {EISDIR, DosErrorCode::kAccessDenied, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine::dos_error_from_errno(c.host_errno), c.dos) << c.host_errno;
    EXPECT_EQ(static_cast<int>(machine::door_error_from_errno(c.host_errno)), c.door)
        << c.host_errno;
  }
  try {
    machine::throw_host_error("open", {"C:\\RA\\FILES.RA", ""}, ENOENT);
  } catch (const DosFailure& failure) {
    EXPECT_EQ(failure.number(), 53);
    // what() ends with the system's text for ENOENT, whereas cause() gives the shorter wording
    // meant for the sysop.
    EXPECT_STREQ(failure.what(), "open C:\\RA\\FILES.RA: No such file or directory");
    EXPECT_EQ(failure.cause(), "no such file");
  }
}

TEST_F(DosFilesTest, DeleteFileReportsTheDosError) {
  put("c/RA/old.dat");
  put("c/RA/KEEP.DAT");
  dir("c/RA/SUB");
  // Deleting returns its result as a code and does not throw, and it finds old.dat under a name in
  // capitals.
  EXPECT_EQ(dos().delete_file("C:\\RA\\OLD.DAT"), DosErrorCode::kNone);
  EXPECT_FALSE(std::filesystem::exists(root() / "c/RA/old.dat"));
  EXPECT_EQ(dos().delete_file("C:\\RA\\OLD.DAT"), DosErrorCode::kFileNotFound);
  EXPECT_EQ(dos().delete_file("C:\\NONE\\OLD.DAT"), DosErrorCode::kPathNotFound);
  EXPECT_EQ(dos().delete_file("C:\\RA\\SUB"), DosErrorCode::kAccessDenied);
  // Wildcards are not expanded: the pattern is looked up as a plain name, is not found, and
  // KEEP.DAT stays.
  EXPECT_EQ(dos().delete_file("C:\\RA\\*.DAT"), DosErrorCode::kFileNotFound);
  EXPECT_EQ(dos().delete_file("Q:\\X"), DosErrorCode::kPathNotFound);
  EXPECT_TRUE(std::filesystem::exists(root() / "c/RA/KEEP.DAT"));
  EXPECT_TRUE(std::filesystem::is_directory(root() / "c/RA/SUB"));
}

TEST_F(DosFilesTest, HostPathForCommandLines) {
  put("c/Packets/quiv1.zip");
  EXPECT_EQ(dos().host_path("C:\\PACKETS\\QUIV1.ZIP"), root() / "c/Packets/quiv1.zip");
  // A file that does not exist yet keeps the spelling it was given, under the directory as the
  // host spells it: PACKETS becomes Packets. That makes the result usable as the name of a file a
  // command is to create. Only a missing directory is an error.
  EXPECT_EQ(dos().host_path("C:\\PACKETS\\QUIVCOMP.TMP"), root() / "c/Packets/QUIVCOMP.TMP");
  EXPECT_EQ(error_number_of([&] { dos().host_path("C:\\NONE\\X"); }), 76);
}

}  // namespace
}  // namespace quiv_test
