// Both scans on a sample BBS written for the test, the packet files compared
// byte for byte with what the fixture says they must hold.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "machine/dos/short_name.h"
#include "packet/scans.h"
#include "tests/packet/packet_fixture.h"
#include "tools/sample_bbs/file_database.h"

namespace packet_test {
namespace {

using sample_bbs::AreaSpec;
using sample_bbs::CivilDate;
using sample_bbs::FileSpec;

constexpr int kAreaCount = 302;

// Areas 1..6 hold the cases; 7..299 fill the table up to positions above
// 300. Names pick the sample database's own cases (file_database.h).
std::vector<AreaSpec> FixtureAreas() {
  std::vector<AreaSpec> areas;
  auto add = [&areas](std::string name, std::vector<FileSpec> files) -> AreaSpec& {
    const std::string dir = "A" + std::to_string(areas.size() + 1);
    AreaSpec area;
    area.name = std::move(name);
    area.dos_path = "C:\\FILES\\" + dir;
    area.disk_dir = "FILES/" + dir;
    area.files = std::move(files);
    areas.push_back(std::move(area));
    return areas.back();
  };
  AreaSpec& first = add(
      "General Utilities",
      {{"NEW.ZIP",
        "NEW.ZIP",
        0,
        1000,
        "New\tfile\t",
        {"   +  version 2", "              | more\t"}},
       {"YESTERDY.ZIP", "YESTERDY.ZIP", 1, 2000, "A day old", {" Art+Sound pack"}},
       {"TWODAYS.ZIP", "TWODAYS.ZIP", 2, 2500, "Two days old", {}},
       {"OLD.ZIP", "OLD.ZIP", 30, 3000, "Thirty days old", {" old line 1", "+old line 2"}},
       {"TWELVECH.ZIP", "TWELVECH.ZIP", 0, 4000, "Twelve characters", {" " + std::string(84, 'c')}},
       {"LONGLINE.ZIP", "LONGLINE.ZIP", 0, 100, std::string(90, 'f'), {}},
       {"MISSING.ZIP", "", 0, 0, "Not on the disk", {" its continuation"}},
       {"lower.zip", "LOWER.ZIP", 2, 5000, "Listed in lower case", {}},
       {"ANCIENT.ZIP", "ANCIENT.ZIP", 400, 6000, "Outside every window but 999", {}},
       {"LAST.ZIP", "LAST.ZIP", 0, 7000, "The last line, right after an entry", {}}});
  first.header_lines = {"   ---- General Utilities ----", "+ a header line with a plus"};
  add("New Uploads", {{"", "NEWUP.ZIP", 0, 500, "", {}}}).files_bbs_name = "";
  add("Not Selected", {{"A.ZIP", "A.ZIP", 0, 10, "Never in the packet", {}}});
  add("Internet", {{"NET.ZIP", "NET.ZIP", 0, 20, "Its database has no TXT file", {}}});
  add("Text Files", {{"FAQ.TXT", "FAQ.TXT", 0, 30, "In no FILES.RDX entry", {}}});
  add("Nothing New", {{"OLDER.ZIP", "OLDER.ZIP", 400, 40, "Old", {}}});
  while (areas.size() < 299) add("Filler " + std::to_string(areas.size() + 1), {});
  add("Position 300", {{"P300.ZIP", "P300.ZIP", 0, 300, "At area position 300", {}}});
  add("Position 301", {{"P301.ZIP", "P301.ZIP", 0, 301, "Not selected", {}}});
  add("Position 302", {{"P302.ZIP", "P302.ZIP", 0, 302, "At area position 302", {}}});
  return areas;
}

std::set<int> Unselected() {
  std::set<int> unselected = {3, 301};
  for (int k = 7; k <= 299; ++k) {
    if (k != 100) unselected.insert(k);  // one empty list among the selected
  }
  return unselected;
}

// The fixture's areas, and area 7 selected with more files than several
// slices of lookups: every fifth missing on disk, every seventh listed in
// lower case.
std::vector<AreaSpec> LookAheadAreas() {
  std::vector<AreaSpec> areas = FixtureAreas();
  AreaSpec& many = areas[6];
  for (int f = 1; f <= 75; ++f) {
    const std::string name = "MANY" + std::to_string(f) + ".ZIP";
    FileSpec file{name, f % 5 == 0 ? "" : name, f % 9, static_cast<std::uint32_t>(f), "File", {}};
    if (f % 7 == 0) file.list_name = "many" + std::to_string(f) + ".zip";
    if (f % 3 == 0) file.continuation = {" a second line"};
    many.files.push_back(file);
  }
  return areas;
}

class ScanTest : public PacketFixture {
 protected:
  quiv_test::PacketFiles Scan(const std::string& method, const CivilDate& today, int days_back) {
    sample_bbs::SampleOptions options;
    options.method = method;
    options.today = today;
    options.areas = FixtureAreas();
    WriteBbs(options, Unselected());
    before_ = quiv_test::snapshot_directory(root_.path());
    EXPECT_TRUE(RunScan(method, Arguments(today, days_back)));
    return quiv_test::ReadPacketFiles(quiv_host());
  }

  packet::ScanArguments Arguments(const CivilDate& today, int days_back) const {
    packet::ScanArguments arguments{"C:\\RA\\", "C:\\QUIV\\", state_->caller.caller_name,
                                    state_->caller.bbs_name, days_back};
    arguments.today = [today] { return machine::DosDate{today.year, today.month, today.day, 0}; };
    return arguments;
  }
  // The BBS of LookAheadAreas with area 7 selected; the arguments of its scan.
  packet::ScanArguments WriteLookAheadBbs(const std::string& method, const CivilDate& today,
                                          int days_back) {
    sample_bbs::SampleOptions options;
    options.method = method;
    options.today = today;
    options.areas = LookAheadAreas();
    std::set<int> unselected = Unselected();
    unselected.erase(7);
    WriteBbs(options, unselected);
    return Arguments(today, days_back);
  }
  bool RunScan(const std::string& method, const packet::ScanArguments& arguments) {
    return method == "FBBS" ? packet::ScanFbbs(*state_, arguments)
                            : packet::ScanFdb(*state_, arguments);
  }

  quiv_test::PacketFiles Expected(const std::string& method, const CivilDate& today,
                                  int days_back) const {
    return quiv_test::ExpectedSamplePacketFiles(bbs_, {method, days_back, today, Unselected()});
  }

  quiv_test::DirSnapshot before_;
};

TEST_F(ScanTest, PacketFilesByteForByte) {
  struct Case {
    const char* label;
    CivilDate today;
    int days_back;
  };
  const Case cases[] = {
      {"1 March 1997, 3 days: 28 February is outside", {1997, 3, 1}, 3},
      {"1 March 1997, 5 days: 28 February is inside", {1997, 3, 1}, 5},
      {"1 January 1997, 0 days: December 1996 is inside", {1997, 1, 1}, 0},
      {"999: every file", {2026, 3, 2}, 999},
      {"0: today's files", {2026, 3, 2}, 0},
  };
  for (const std::string method : {"FBBS", "FDB"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(method + ", " + c.label);
      const quiv_test::PacketFiles actual = Scan(method, c.today, c.days_back);
      EXPECT_EQ(
          quiv_test::DescribePacketDifferences(Expected(method, c.today, c.days_back), actual), "");
      EXPECT_EQ(actual.areas_dat.size(), (kAreaCount + 2) * 255u);
      // The scan only reads the BBS: the three files are all it writes.
      const std::set<std::string> written = {"bbs/c/QUIV/AREAS.DAT", "bbs/c/QUIV/FILES.DAT",
                                             "bbs/c/QUIV/DESC.DAT"};
      EXPECT_EQ(quiv_test::describe_changes(before_, quiv_test::snapshot_directory(root_.path()),
                                            written),
                "");
    }
  }
}

// A few values written out, in case the expectation and the scan share a
// mistake.
TEST_F(ScanTest, AnchorValues) {
  const quiv_test::PacketFiles fbbs = Scan("FBBS", {1997, 3, 1}, 5);
  // 28 February is inside, 27 February not: NEW, YESTERDY, TWELVECH,
  // LONGLINE, LAST, then NET, FAQ, P300, P302.
  ASSERT_EQ(fbbs.files_dat.size(), 9u * 29);
  auto files_record = [&fbbs](int n) { return fbbs.files_dat.substr((n - 1) * 29, 29); };
  auto desc_record = [&fbbs](int n) { return fbbs.desc_dat.substr((n - 1) * 80, 80); };
  EXPECT_EQ(files_record(3).substr(0, 13), std::string("TWELVECH.ZIP\0", 13));
  EXPECT_EQ(files_record(8).substr(27, 2), std::string("\x2C\x01", 2));  // area 300
  EXPECT_EQ(files_record(9).substr(27, 2), std::string("\x2E\x01", 2));  // area 302
  // NEW.ZIP: "New file" zero-filled, then space-filled continuations.
  EXPECT_EQ(desc_record(1), std::string("\x08New file") + std::string(71, '\0'));
  EXPECT_EQ(desc_record(2), std::string("\x0B  version 2") + std::string(68, ' '));
  EXPECT_EQ(desc_record(3), "\x15              | more " + std::string(58, ' '));
  // A "+" after text is text.
  EXPECT_EQ(desc_record(5).substr(0, 16), "\x0F Art+Sound pack");
  // TWELVECH.ZIP's 85-character continuation and LONGLINE.ZIP's 90-character
  // first line, each wrapped into a second line filled with spaces.
  EXPECT_EQ(desc_record(7), "\x4F " + std::string(78, 'c'));
  EXPECT_EQ(desc_record(8), "\x06" + std::string(6, 'c') + std::string(73, ' '));
  EXPECT_EQ(desc_record(9), "\x4F" + std::string(79, 'f'));
  EXPECT_EQ(desc_record(10), "\x0B" + std::string(11, 'f') + std::string(68, ' '));
  // Area 1 starts at record 1 with 5 entries; area 2 has no list; area 6 is
  // opened with nothing in it: first record one beyond the 7 written before.
  auto area_record = [&fbbs](int n) { return fbbs.areas_dat.substr((n + 1) * 255, 255); };
  EXPECT_EQ(area_record(1).substr(246, 9), std::string("\x01\0\0\0\x05\0\0\0\x01", 9));
  EXPECT_EQ(area_record(2).substr(246, 9), std::string("\0\0\0\0\0\0\0\0\x01", 9));
  EXPECT_EQ(area_record(3).substr(246, 9), std::string(9, '\0'));
  EXPECT_EQ(area_record(6).substr(246, 9), std::string("\x08\0\0\0\0\0\0\0\x01", 9));

  const quiv_test::PacketFiles fdb = Scan("FDB", {1997, 3, 1}, 999);
  // The flagged 1, 2, 8, 12 and byte-72 records are left out, FLAG4.ZIP is
  // taken with no description lines.
  EXPECT_EQ(fdb.files_dat.find("FLAG1.ZIP"), std::string::npos);
  EXPECT_EQ(fdb.files_dat.find("BYTE72.ZIP"), std::string::npos);
  const std::size_t flag4 = fdb.files_dat.find("FLAG4.ZIP");
  ASSERT_NE(flag4, std::string::npos);
  EXPECT_EQ(fdb.files_dat.substr(flag4 + 23, 4), std::string(4, '\0'));
  EXPECT_NE(fdb.desc_dat.find("\x14The last description"), std::string::npos);
  EXPECT_NE(fdb.desc_dat.find("\x1Bruns to the end of the file"), std::string::npos);
}

// Files a damaged or hostile BBS may hold, each read the way its rules say
// and nothing written anywhere else.
TEST_F(ScanTest, HostileListsAndDatabase) {
  using namespace std::string_literals;
  sample_bbs::SampleOptions options;
  options.areas.emplace();
  for (const char* name : {"ONE", "TWO"}) {
    AreaSpec area;
    area.name = name;
    area.dos_path = std::string("C:\\FILES\\") + name;
    area.disk_dir = std::string("FILES/") + name;
    area.files = {{name + ".ZIP"s, name + ".ZIP"s, 0, 10, "x", {}}};
    options.areas->push_back(area);
  }
  WriteBbs(options);
  const std::set<std::string> written = {"bbs/c/QUIV/AREAS.DAT", "bbs/c/QUIV/FILES.DAT",
                                         "bbs/c/QUIV/DESC.DAT"};
  const std::uint16_t date = sample_bbs::DosDate(bbs_.areas[0].files[0].mtime);

  // FILES.BBS: a NUL in the name columns (DOS reads a name up to it), and a
  // last line of 9 MiB with a NUL and no line end, which comes in pieces of
  // 1 MiB (and is more than the look-ahead holds: the scan reads it itself).
  // The first piece's text is wrapped whole; the others name no file.
  const std::string huge = "ONE.ZIP      desc\0"s + std::string(9 << 20, 'a');
  quiv_test::write_file_bytes(
      bbs_.areas[0].files_bbs,
      "ONE.ZIP\0xyzw NUL in the name\r\n../TWO/TWO.ZIP escapes\r\n"s + huge);
  // Sequential, and with the look-ahead threads: the packet expected and
  // nothing else written.
  auto scan_twice = [&](const std::string& method, const quiv_test::ExpectedPacket& expected) {
    for (const int threads : {1, 16}) {
      SCOPED_TRACE(method + ", " + std::to_string(threads) + " threads");
      before_ = quiv_test::snapshot_directory(root_.path());
      packet::ScanArguments arguments{"C:\\RA\\", "C:\\QUIV\\", "John Caller", "Star-Base", 999};
      arguments.lookup_threads = threads;
      RunScan(method, arguments);
      EXPECT_EQ(quiv_test::DescribePacketDifferences(quiv_test::LayOutPacket(expected),
                                                     quiv_test::ReadPacketFiles(quiv_host())),
                "");
      EXPECT_EQ(quiv_test::describe_changes(before_, quiv_test::snapshot_directory(root_.path()),
                                            written),
                "");
    }
  };
  std::vector<std::string> huge_lines = {"desc\0"s + std::string(74, 'a')};
  for (std::size_t left = (1u << 20) - 13 - 79; left > 0; left -= std::min<std::size_t>(left, 79)) {
    huge_lines.push_back(std::string(std::min<std::size_t>(left, 79), 'a'));
  }
  scan_twice("FBBS", {"John Caller",
                      "Star-Base",
                      {{"ONE", true, true}, {"TWO", true, true}},
                      {{"ONE.ZIP", 10, date, 1, {"NUL in the name"}, true},
                       {"ONE.ZIP", 10, date, 1, huge_lines, true},
                       {"TWO.ZIP", 10, date, 2, {"x"}, true}}});

  // The database: FILES.RDX of odd length; header records with a name
  // length over 12, a position far past the end, positions all over a TXT
  // file of 1 MiB without a terminator, and a cut-off last record; the
  // second area's HDR file is missing.
  const fs::path database = bbs_.host("C:\\RA\\FDB");
  std::string rdx = {static_cast<char>(state_->areas[0].number), 0,
                     static_cast<char>(state_->areas[1].number), 0, 7};
  quiv_test::write_file_bytes(bbs_.host("C:\\RA\\FILES.RDX"), rdx);
  auto header = [date](std::string_view name, int length, std::uint32_t position) {
    std::string record(194, '\0');
    record[0] = static_cast<char>(length);
    record.replace(1, std::min<std::size_t>(name.size(), 12), name.substr(0, 12));
    record[13] = 5;
    record[59] = static_cast<char>(date), record[60] = static_cast<char>(date >> 8);
    for (int i = 0; i < 4; ++i) record[170 + i] = static_cast<char>(position >> (8 * i));
    return record;
  };
  const std::string text(1 << 20, 't');
  std::string headers = header("ABCDEFGHIJKLMNOP", 200, 0) + header("FAR.ZIP", 7, 0xFFFFFFFE);
  quiv_test::ExpectedPacket fdb{"John Caller",
                                "Star-Base",
                                {{"ONE", true, true}, {"TWO", true, true}},
                                {{"ABCDEFGHIJKL", 5, date, 1, {std::string(80, 't')}, false},
                                 {"FAR.ZIP", 5, date, 1, {}, false}}};
  for (std::uint32_t position = 1; position < text.size(); position += 4099) {
    headers += header("MANY.ZIP", 8, position);
    const std::size_t left = text.size() - position;
    fdb.entries.push_back(
        {"MANY.ZIP", 5, date, 1, {std::string(left < 80 ? left : 80, 't')}, false});
  }
  headers += header("CUT.ZIP", 7, 0).substr(0, 100);
  quiv_test::write_file_bytes(database / "HDR" / "FDB1.HDR", headers);
  quiv_test::write_file_bytes(database / "TXT" / "FDB1.TXT", text);
  fs::remove(database / "HDR" / "FDB2.HDR");
  scan_twice("FDB", fdb);
}

// A list written by hand, as lists of the time were, through the scan
// (sequential and with the look-ahead threads): a single blank after short
// names, a "+" inside text, a date in column 13, a long name by its short
// name with a line of 600 characters.
TEST_F(ScanTest, HandWrittenListsThroughTheScan) {
  const std::string long_name = "A Long Name Program v2.zip";
  sample_bbs::SampleOptions options;
  options.areas.emplace();
  AreaSpec area;
  area.name = "Hand-made";
  area.dos_path = "C:\\FILES\\HAND";
  area.disk_dir = "FILES/HAND";
  area.files = {{"", "BELL.ZIP", 0, 11, "", {}},
                {"", "mant", 0, 12, "", {}},
                {"", "dmv401.zip", 0, 13, "", {}},
                {"", long_name, 0, 14, "", {}}};
  options.areas->push_back(area);
  WriteBbs(options);
  const std::uint16_t date = sample_bbs::DosDate(bbs_.areas[0].files[0].mtime);
  std::string text;
  while (text.size() < 570) text += "a program with many words in its description ";
  const std::string short_name = machine::dos_mangled_name(long_name);
  quiv_test::write_file_bytes(bbs_.areas[0].files_bbs,
                              "   ==== Hand-made list ====\r\n"
                              "BELL.ZIP Rings the bell\r\n"
                              "  Echo+Beep+Pause\r\n"
                              "mant production management\r\n"
                              "dmv401.zip  12/15/2010  Motor vehicle forms\r\n" +
                                  short_name + " " + long_name + " " + text + "\r\n");
  std::vector<std::string> wrapped;
  std::string rest = long_name + " " + text;
  rest.erase(rest.find_last_not_of(' ') + 1);
  while (rest.size() > 79) {
    const std::size_t cut = rest.rfind(' ', 79);
    wrapped.push_back(rest.substr(0, cut));
    rest.erase(0, cut + 1);
  }
  wrapped.push_back(rest);
  const quiv_test::ExpectedPacket expected{
      "John Caller",
      "Star-Base",
      {{"Hand-made", true, true}},
      {{"BELL.ZIP", 11, date, 1, {"Rings the bell", "  Echo+Beep+Pause"}, true},
       {"MANT", 12, date, 1, {"production management"}, true},
       {"DMV401.ZIP", 13, date, 1, {"12/15/2010  Motor vehicle forms"}, true},
       {short_name, 14, date, 1, wrapped, true}}};
  for (const int threads : {1, 16}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    packet::ScanArguments arguments{"C:\\RA\\", "C:\\QUIV\\", "John Caller", "Star-Base", 999};
    arguments.lookup_threads = threads;
    ASSERT_TRUE(RunScan("FBBS", arguments));
    EXPECT_EQ(quiv_test::DescribePacketDifferences(quiv_test::LayOutPacket(expected),
                                                   quiv_test::ReadPacketFiles(quiv_host())),
              "");
  }
}

TEST_F(ScanTest, ProgressLineShowsTheLastArea) {
  Scan("FBBS", {2026, 3, 2}, 999);
  EXPECT_EQ(screen_text(12, 5, 70),
            std::string(27, ' ') + "[ Position 302 ]" + std::string(27, ' '));
}

std::size_t ThreadCount() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// The threads left once the joined ones are gone: a joined thread can stay
// in /proc/self/task a moment after its join has returned, so a count above
// `expected` is asked again for up to a second; one that outlives its scan
// stays.
std::size_t ThreadCountAfterJoins(std::size_t expected) {
  std::size_t count = ThreadCount();
  for (int i = 0; i < 1000 && count > expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = ThreadCount();
  }
  return count;
}

// The look-ahead threads change when files are looked up, never what the
// packet holds: the same bytes, the same find data block, the same progress
// line as the sequential scan, with files and lists missing, a file database
// area without a TXT file and one in no FILES.RDX entry, for both methods.
TEST_F(ScanTest, LookAheadPacketIsTheSequentialOne) {
  const std::size_t threads_before = ThreadCount();
  for (const std::string method : {"FBBS", "FDB"}) {
    for (const int days_back : {999, 3}) {
      SCOPED_TRACE(method + ", days back " + std::to_string(days_back));
      packet::ScanArguments arguments = WriteLookAheadBbs(method, {2026, 3, 20}, days_back);
      arguments.lookup_threads = 1;
      ASSERT_TRUE(RunScan(method, arguments));
      const quiv_test::PacketFiles sequential = quiv_test::ReadPacketFiles(quiv_host());
      const machine::FindData block = state_->find_data;
      const std::string progress = screen_text(12, 5, 70);
      ASSERT_GT(sequential.files_dat.size(), 29u * 20);  // area 7 is in it

      for (const int threads : {2, 16}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        state_->find_data = {};
        machine_->screen().clear();
        arguments.lookup_threads = threads;
        ASSERT_TRUE(RunScan(method, arguments));
        const quiv_test::PacketFiles pooled = quiv_test::ReadPacketFiles(quiv_host());
        EXPECT_EQ(quiv_test::DescribePacketDifferences(sequential, pooled), "");
        EXPECT_TRUE(pooled == sequential);
        EXPECT_EQ(state_->find_data.bytes, block.bytes);
        EXPECT_EQ(screen_text(12, 5, 70), progress);
        EXPECT_EQ(ThreadCountAfterJoins(threads_before), threads_before);  // none outlives its scan
      }
    }
  }
}

// A hang-up in the middle of a scan stops it at the next look at the line,
// sequential or with its pool: false, the packet files closed short of the
// whole and the area counters never stored, no thread left behind.
TEST_F(ScanTest, HangUpStopsTheScan) {
  const std::size_t threads_before = ThreadCount();
  for (const std::string method : {"FBBS", "FDB"}) {
    for (const int threads : {1, 16}) {
      SCOPED_TRACE(method + ", " + std::to_string(threads) + " threads");
      packet::ScanArguments arguments = WriteLookAheadBbs(method, {1997, 3, 1}, 998);
      arguments.lookup_threads = threads;
      ASSERT_TRUE(RunScan(method, arguments));
      const quiv_test::PacketFiles whole = quiv_test::ReadPacketFiles(quiv_host());
      // The date window asks for today once per file: the tenth file hangs
      // up, and its scan then takes longer than one look at the line.
      int files = 0;
      arguments.today = [&files] {
        if (++files == 10) {
          std::raise(SIGHUP);
          std::this_thread::sleep_for(packet::ScanStop::kInterval * 2);
        }
        return machine::DosDate{1997, 3, 1, 0};
      };
      EXPECT_FALSE(RunScan(method, arguments));
      EXPECT_EQ(files, 10);
      const quiv_test::PacketFiles stopped = quiv_test::ReadPacketFiles(quiv_host());
      EXPECT_GT(stopped.files_dat.size(), 0u);
      EXPECT_LE(stopped.files_dat.size(), 29u * 10);
      EXPECT_EQ(stopped.files_dat, whole.files_dat.substr(0, stopped.files_dat.size()));
      for (int k = 1; k <= kAreaCount; ++k) {
        ASSERT_EQ(stopped.areas_dat.substr((k + 1) * 255 + 246, 8), std::string(8, '\0')) << k;
      }
      EXPECT_EQ(ThreadCountAfterJoins(threads_before), threads_before);
    }
  }
}

TEST_F(ScanTest, NoAreaSelected) {
  sample_bbs::SampleOptions options;
  options.areas = FixtureAreas();
  std::set<int> all;
  for (int k = 1; k <= kAreaCount; ++k) all.insert(k);
  WriteBbs(options, all);
  packet::ScanFbbs(*state_, {"C:\\RA\\", "C:\\QUIV\\", "John Caller", "Star-Base", 999});
  const quiv_test::PacketFiles files = quiv_test::ReadPacketFiles(quiv_host());
  EXPECT_EQ(files.areas_dat.size(), (kAreaCount + 2) * 255u);
  for (int k = 1; k <= kAreaCount; ++k) {
    EXPECT_EQ(files.areas_dat.substr((k + 1) * 255 + 246, 9), std::string(9, '\0')) << k;
  }
  EXPECT_EQ(files.files_dat, "");
  EXPECT_EQ(files.desc_dat, "");
}

}  // namespace
}  // namespace packet_test
