#include "tools/sample_bbs/fuzz_seeds.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "records/packet_records.h"
#include "records/tag_record.h"
#include "tools/sample_bbs/file_database.h"
#include "tools/sample_bbs/host_files.h"
#include "tools/sample_bbs/records.h"
#include "tools/sample_bbs/sample_bbs.h"

namespace sample_bbs {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kUserRecordSize = 300;

class Seeds {
 public:
  explicit Seeds(fs::path dir) : dir_(std::move(dir)) {}
  void add(const std::string& target, const Bytes& bytes) {
    const fs::path folder = dir_ / target;
    fs::create_directories(folder);
    const fs::path file = folder / ("seed" + std::to_string(++count_[target]));
    WriteHostFile(file, bytes);
  }
  void copy(const std::string& target, const fs::path& from) {
    if (fs::exists(from)) add(target, ReadHostFile(from));
  }

 private:
  fs::path dir_;
  std::map<std::string, int> count_;
};

// A USERS.DAT record: the name, FFh filler, no last packet date.
Bytes UserRecord(const std::string& name) {
  Bytes record(kUserRecordSize, '\xFF');
  PutText(record, 0, name, 40);
  record[41] = record[42] = '\0';
  return record;
}

Bytes TagRecord(const std::string& name, std::uint16_t area_position) {
  const records::TagRecord record = records::MakeTagRecord(name, area_position);
  return Bytes(record.begin(), record.end());
}

// The reader's packet target takes four length bytes, then AREAS.DAT,
// FILES.DAT and DESC.DAT one after the other: a packet of two areas, the
// first with two files, the second with one, as the door writes it.
Bytes PacketSeed() {
  using records::FilesRecordFields;
  auto area = [](std::string_view name, std::uint32_t first, std::uint32_t count) {
    auto record = records::AreaRecord(name, true);
    records::SetAreaCounters(record, first, count);
    return record;
  };
  const FilesRecordFields files[] = {{"GAME.ZIP", 1200, 0x3521, 1, 2, 1},
                                     {"TOOLS.ARJ", 300, 0x3522, 3, 1, 1},
                                     {"FAQ.TXT", 45, 0x3523, 4, 1, 2}};
  Bytes bytes = {'\x04', '\x00', '\x03', '\x00'};  // 4 area records, 3 file records
  auto append = [&bytes](const auto& record) { bytes.append(record.begin(), record.end()); };
  append(records::AreasHeaderRecord("John Caller"));
  append(records::AreasHeaderRecord("Star Base BBS"));
  append(area("Games", 1, 2));
  append(area("Text Files", 3, 1));
  for (const FilesRecordFields& fields : files) append(records::FilesRecord(fields));
  for (const char* line : {"A game", "with a second line", "Tools", "Questions"}) {
    append(records::DescRecord(line, records::DescFill::kSpaces));
  }
  return bytes;
}

// The packet-opening target takes an archive: the same packet zipped and
// tarred by 7-Zip, when it is there (seeds are a start, not a need).
void AddPacketArchives(Seeds& seeds, const fs::path& dir) {
  const Bytes packed = PacketSeed();
  const std::size_t areas = 4 * 255, files = 3 * 29;
  const fs::path work = dir / "packet_open_work";
  fs::create_directories(work);
  WriteHostFile(work / "AREAS.DAT", packed.substr(4, areas));
  WriteHostFile(work / "FILES.DAT", packed.substr(4 + areas, files));
  WriteHostFile(work / "DESC.DAT", packed.substr(4 + areas + files));
  for (const char* type : {"zip", "tar"}) {
    const fs::path archive = work / (std::string("seed.") + type);
    const std::string command = "cd '" + work.string() + "' && 7z a -bso0 -bsp0 -t" + type + " '" +
                                archive.string() + "' AREAS.DAT FILES.DAT DESC.DAT >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) seeds.copy("packet_open", archive);
  }
  fs::remove_all(work);
}

}  // namespace

void WriteFuzzSeeds(const fs::path& dir) {
  const SampleBbs bbs = WriteSampleBbs(dir / "bbs");
  Seeds seeds(dir);
  seeds.copy("quiv_cfg", bbs.cwd / "QUIV.CFG");
  seeds.copy("dorinfo", bbs.host("C:\\RA\\NODE1\\DORINFO1.DEF"));
  seeds.copy("exitinfo", bbs.host("C:\\RA\\NODE1\\EXITINFO.BBS"));
  const fs::path ra = bbs.host(bbs.config.ra_dir);
  seeds.copy("config_ra", ra / "CONFIG.RA");
  seeds.copy("files_ra", ra / "FILES.RA");
  seeds.copy("files_rdx", ra / "FILES.RDX");
  for (const SampleArea& area : bbs.areas) {
    if (!area.files_bbs.empty()) seeds.copy("files_bbs", area.files_bbs);
  }
  // The fdb target's input: the HDR file's length (4 bytes), HDR, TXT.
  for (const FdbAreaSpec& area : DescribeFileDatabase(bbs).areas) {
    if (!fs::exists(area.hdr)) continue;
    const Bytes hdr = ReadHostFile(area.hdr);
    Bytes input(4, '\0');
    PutU32(input, 0, static_cast<std::uint32_t>(hdr.size()));
    input += hdr;
    if (fs::exists(area.txt)) input += ReadHostFile(area.txt);
    seeds.add("fdb", input);
  }
  seeds.add("users_dat", UserRecord("Sam Other") + UserRecord(bbs.options.caller_name));
  seeds.add("users_dat", UserRecord("Sam Other").substr(0, 120));
  // Tag records for the files of the sample's areas, by area position.
  Bytes tags;
  std::uint16_t position = 0;
  for (const SampleArea* area : bbs.visible_areas()) {
    ++position;
    for (const SampleFile& file : area->files) {
      if (!file.disk_name.empty() && tags.size() < 20 * records::kTagRecordSize) {
        tags += TagRecord(file.disk_name, position);
      }
    }
  }
  seeds.add("tag_file", tags);
  seeds.add("tag_file", TagRecord("GAME.ZIP", 1) + TagRecord("TOOLS.ARJ", 2) + TagRecord("..", 1));
  // The caller's keys: menu letters, cursor keys, a number typed and mended.
  for (const Bytes& keys : {Bytes("C\x1b[B\x1b[B \x1b[A q"), Bytes("N12\b5\r"), Bytes("N\x1b"),
                           Bytes("\x1bOA\x1b[D\x1b\x1bx"), Bytes("HdQ")}) {
    seeds.add("keys", keys);
  }
  seeds.add("packet_records", PacketSeed());
  // DOOR32.SYS of a socket, a pty BBS's local type and a BBS that passes no socket.
  for (const char* type_and_handle : {"2\r\n7", "0\r\n0", "2\r\n-1"}) {
    seeds.add("door32", std::string(type_and_handle) +
                            "\r\n38400\r\nAny BBS\r\n2\r\nAnna Local\r\nanna\r\n10\r\n47\r\n1\r\n1\r\n");
  }
  // A UTF-8 terminal's answers, a code page 437 one's, and keys among them.
  for (const Bytes& answers : {Bytes("\x1b[5;1R\x1b[5;2R"), Bytes("\x1b[24;79R\x1b[24;81R"), Bytes("a\x1b[1;1R\x1b[Ab\x1b[1;2R")}) {
    seeds.add("terminal_probe", answers);
  }
  AddPacketArchives(seeds, dir);
  // A telnet client's side: the first byte picks the option set and where the
  // rest is split; answers to the greeting, a window size, compression begun.
  using namespace std::string_literals;
  for (const Bytes& wire :
       {"\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x01\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0k\r\0"s,
        "\x01\xff\xfb\x56\xff\xfa\x56\xff\xf0\x78\xda\xed\xc1\x01\x01\x00\x00\x00\x80"s,
        "\x07\xff\xfc\x00\xff\xfe\x00\r\0\r\n\xff\xff\xc3\xa9\xff\xf4"s}) {
    seeds.add("telnet_codec", wire);
  }
}

}  // namespace sample_bbs
