#include "transfer/tag_list.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "door/dos_helpers.h"
#include "door/log.h"
#include "term/screen_output.h"
#include "term/status_bar.h"
#include "transfer/tag_list_records.h"
#include "transfer/tag_record.h"

namespace transfer {

namespace {

constexpr std::uint8_t kLookupMask = machine::kAttrHidden | machine::kAttrSystem;
constexpr std::size_t kRecordsPerRead = 4096;

// Calls `visit` for each of the file's first `count` tag records, in order.
void ForEachTagRecord(const machine::BinaryFile& file, std::uint64_t count,
                      const std::function<void(const TagRecord&)>& visit) {
  std::vector<std::uint8_t> chunk(kRecordsPerRead * kTagRecordSize);
  for (std::uint64_t first = 0; first < count; first += kRecordsPerRead) {
    const auto records =
        static_cast<std::size_t>(std::min<std::uint64_t>(count - first, kRecordsPerRead));
    const std::size_t got =
        file.read_at(first * kTagRecordSize, {chunk.data(), records * kTagRecordSize});
    if (got < records * kTagRecordSize) {
      machine::throw_door_error(machine::DoorErrorNumber::kInputPastEnd, "tag file shrank");
    }
    for (std::size_t i = 0; i < records; ++i) {
      TagRecord record;
      std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(i * kTagRecordSize), kTagRecordSize,
                  record.begin());
      visit(record);
    }
  }
}

void WriteBbstagfl(door::DoorState& state, const machine::BinaryFile& tag_file,
                   std::uint64_t count) {
  const std::string list_name = state.config.tag_dir + "BBSTAGFL." + state.caller.node_number;
  door::DeleteFile(state, list_name);
  auto list = state.machine.dos().open_binary(list_name, machine::CreateMode::kTruncate);
  list->write_at(0, BbstagflHeader(state.caller.caller_name));
  std::uint64_t offset = kBbstagflRecordSize;
  ForEachTagRecord(tag_file, count, [&](const TagRecord& record) {
    if (const auto name_record = BbstagflNameRecord(record)) {
      list->write_at(offset, *name_record);
      offset += kBbstagflRecordSize;
    }
  });
  list->close();
}

void WriteTaglistRa(door::DoorState& state, const machine::BinaryFile& tag_file,
                    std::uint64_t count) {
  auto list = state.machine.dos().open_binary(state.caller.node_directory + "TAGLIST.RA",
                                              machine::CreateMode::kIfMissing);
  // New records start at the last whole record, over a partial one.
  std::uint64_t offset = list->length() / kTaglistRecordSize * kTaglistRecordSize;
  const std::uint32_t level = SecurityLevelValue(state.caller.security_level);
  // Each area directory is read once, however many names the caller sent
  // for it (names in another case need the directory's listing).
  const auto keep = state.machine.dos().keep_listings();
  ForEachTagRecord(tag_file, count, [&](const TagRecord& record) {
    const TagDecision decision = ClassifyTagRecord(record, state.areas, level);
    if (decision.verdict != TagVerdict::kLookUp) return;
    if (LookupFile(state, decision.path) != 0) return;
    list->write_at(offset, TaglistRaRecord(record, state.find_data));
    offset += kTaglistRecordSize;
  });
  list->close();
}

}  // namespace

std::uint16_t LookupFile(door::DoorState& state, std::string_view path) {
  return LookupStatus(state.machine.dos().find_first(path, kLookupMask, state.find_data));
}

std::uint16_t LookupStatus(machine::DosErrorCode code) {
  switch (code) {
    case machine::DosErrorCode::kNone:
      return 0;
    case machine::DosErrorCode::kFileNotFound:
      return 1;
    case machine::DosErrorCode::kPathNotFound:
      return 2;
    default:
      return 3;
  }
}

void WriteTagList(door::DoorState& state, const std::string& tag_file_name) {
  std::uint64_t length = 0;
  {
    auto tag_file = state.machine.dos().open_binary(tag_file_name, machine::CreateMode::kNever);
    if (!tag_file) {
      // The name is a host path in the current directory.
      machine::throw_file_error(machine::DoorErrorNumber::kFileNotFound, "open",
                                {tag_file_name, tag_file_name}, "no such file");
    }
    const std::uint64_t count = tag_file->length() / kTagRecordSize;
    length = count * kTagRecordSize;
    if (state.config.method == "FBBS") {
      WriteBbstagfl(state, *tag_file, count);
    } else {
      WriteTaglistRa(state, *tag_file, count);
    }
    tag_file->close();
  }
  door::DeleteFile(state, tag_file_name);
  door::WriteLogLine(
      state, " U/Led a TAG-File " + tag_file_name + ": " + std::to_string(length) + "bytes");

  term::ClearLocalScreen(state.terminal);
  term::PrintAt(state.terminal, tag_file_name, 7, 1, 1, 33, 40);
  term::PrintAt(state.terminal, " Was received successfuly!", 0, 0, 1, 37, 40);
  state.machine.pause_for_key(1000);
  term::DrawStatusMain(state.machine.screen(), state.status_values());
}

}  // namespace transfer
