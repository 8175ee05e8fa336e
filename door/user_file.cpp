/*
 * Finds or appends the caller's record in the user file and later writes it back. Each of the two
 * operations opens the file, takes the lock, does its work and closes again through
 * LockedUserFile; in between, the record and its number live in state.user. FindOrCreateUserRecord
 * must run before SaveUserRecord, which relies on that number to find the place to write.
 */
#include "door/user_file.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "door/exits.h"
#include "machine/dos/error.h"
#include "term/serial_port.h"

namespace door {
namespace {

constexpr std::size_t kRecordSize = DoorUser::kRecordSize;
// Records read at a time during the lookup.
constexpr std::size_t kRecordsPerRead = 128;

// Both creating and matching cut the name here. If only one did, a caller with a longer name would
// not be found again and would get a new record on each call.
std::string_view StoredName(std::string_view caller_name) {
  return caller_name.substr(0, std::min(caller_name.size(), kUserNameRoom));
}

std::string UserFilePath(const DoorState& state) {
  return state.config.quiv_dir + std::string(kUserFileName);
}

machine::BinaryFile OpenUserFile(const DoorState& state) {
  std::optional<machine::BinaryFile> file =
      state.machine.dos().open_binary(UserFilePath(state), machine::CreateMode::kIfMissing);
  if (!file) {
    machine::throw_door_error(machine::DoorErrorNumber::kFileNotFound, "USERS.DAT not opened");
  }
  return std::move(*file);
}

// Longer than any node holds the lock: a holder that keeps it is stuck.
constexpr std::chrono::seconds kLockPatience{30};

// Holds the lock for one access; closing the file (also when a failure
// unwinds) releases it. A caller who hangs up meanwhile ends the wait.
class LockedUserFile {
 public:
  explicit LockedUserFile(DoorState& state) : file_(OpenUserFile(state)) {
    const auto wait =
        file_.lock_exclusive(kLockPatience, [&state] { return term::CallerHasGone(state.terminal); });
    // When the constructor throws, this class's destructor does not run, but file_ is already
    // built and is destroyed.
    if (wait == machine::BinaryFile::LockWait::kGaveUp) throw CallerGone{};
    if (wait == machine::BinaryFile::LockWait::kTimedOut) {
      const std::string path = UserFilePath(state);
      machine::throw_file_error(
          machine::DoorErrorNumber::kPermissionDenied, "lock",
          {path, state.machine.dos().host_path(path).string()},
          "locked by another node for " + std::to_string(kLockPatience.count()) + " s");
    }
  }
  machine::BinaryFile& file() { return file_; }
  void close() {
    file_.unlock();
    file_.close();
  }

 private:
  machine::BinaryFile file_;
};

// Returns the index, from 0, of the first matching record, so the earliest of any duplicates wins.
// A file of 300 records is searched in reads of 128, 128 and 44.
std::optional<std::uint64_t> FindRecordIndex(const machine::BinaryFile& file,
                                             std::uint64_t record_count,
                                             std::string_view caller_name) {
  std::vector<std::uint8_t> chunk(kRecordsPerRead * kRecordSize);
  for (std::uint64_t first = 0; first < record_count; first += kRecordsPerRead) {
    const std::uint64_t count = std::min<std::uint64_t>(kRecordsPerRead, record_count - first);
    const std::size_t got =
        file.read_at(first * kRecordSize, std::span(chunk).first(count * kRecordSize));
    // The test against got stops at the last record read in full; after a short read, the rest of
    // the chunk still holds bytes of the read before.
    for (std::uint64_t i = 0; i < count && (i + 1) * kRecordSize <= got; ++i) {
      if (UserRecordMatches(std::span(chunk).subspan(i * kRecordSize, kRecordSize), caller_name)) {
        return first + i;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

DoorUser::Record NewUserRecord(std::string_view caller_name) {
  DoorUser::Record record;
  // Bytes not set below stay FFh, including the unused end of the name field. That does no harm to
  // the lookup, which compares only as many characters as the name has.
  record.fill(0xFF);
  const std::string_view name = StoredName(caller_name);
  // The name is at most 40 characters by now, so its length fits the byte: "ANNA" is stored as 4
  // and then the four letters.
  record[0] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), record.begin() + 1);
  record[DoorUser::kLastPacketOffset] = 0;
  record[DoorUser::kLastPacketOffset + 1] = 0;
  return record;
}

bool UserRecordMatches(std::span<const std::uint8_t> record, std::string_view caller_name) {
  const std::string_view name = StoredName(caller_name);
  // The size is tested first, with 1 added for the length byte, so that record[0] exists even for
  // an empty name.
  if (record.size() < name.size() + 1 || record[0] != name.size()) return false;
  // The cast is needed where char is signed: a character above 7Fh would be negative and never
  // equal its stored byte.
  return std::equal(name.begin(), name.end(), record.begin() + 1,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::uint64_t UserRecordCount(std::uint64_t length) { return length / kRecordSize; }

void FindOrCreateUserRecord(DoorState& state) {
  LockedUserFile users(state);
  machine::BinaryFile& file = users.file();
  const std::uint64_t record_count = UserRecordCount(file.length());
  const std::string& name = state.caller.caller_name;
  if (const std::optional<std::uint64_t> index = FindRecordIndex(file, record_count, name)) {
    file.read_at(*index * kRecordSize, state.user.record);
    // Record numbers count from 1 and indexes from 0, so index 2 is record 3.
    state.user.record_number = static_cast<std::uint32_t>(*index + 1);
  } else {
    state.user.record = NewUserRecord(name);
    // The new record goes after the last whole one and so overwrites a torn tail: a file of 700
    // bytes has 2 whole records, and the new one starts at byte 600 as record 3.
    file.write_at(record_count * kRecordSize, state.user.record);
    state.user.record_number = static_cast<std::uint32_t>(record_count + 1);
  }
  users.close();
}

void SaveUserRecord(DoorState& state) {
  LockedUserFile users(state);
  // The record number counts from 1, hence the - 1. The 64-bit factor keeps the offset from
  // overflowing for high record numbers.
  users.file().write_at((state.user.record_number - 1) * std::uint64_t{kRecordSize},
                        state.user.record);
  users.close();
}

}  // namespace door
