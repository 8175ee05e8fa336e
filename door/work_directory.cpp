/*
 * Makes the call's work directory when it is first needed and removes it at the end. An empty
 * state.work_dir means there is none; work_dir_hold goes with it, and both are set and reset
 * together. The path functions go through WorkDirectory, so asking for a path can create the
 * directory and can throw.
 */
#include "door/work_directory.h"

#include <random>

#include "machine/dos/error.h"

namespace door {
namespace {

// "WORK" and four letters or digits: a DOS name, and 1.6 million of them.
std::string FreshName(std::mt19937& random) {
  static constexpr std::string_view kSymbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Both ends of the distribution are included, hence the - 1.
  std::uniform_int_distribution<std::size_t> pick(0, kSymbols.size() - 1);
  std::string name = "WORK";
  for (int i = 0; i < 4; ++i) name += kSymbols[pick(random)];
  return name;
}

constexpr int kNameAttempts = 64;
constexpr std::string_view kWorkDirectoryPattern = "WORK????";

}  // namespace

const std::string& WorkDirectory(DoorState& state) {
  if (!state.work_dir.empty()) return state.work_dir;
  std::mt19937 random(std::random_device{}());
  machine::DosErrorCode error = machine::DosErrorCode::kNone;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string path = state.config.quiv_dir + FreshName(random);
    error = state.machine.dos().make_held_directory(path, state.work_dir_hold);
    if (error == machine::DosErrorCode::kNone) {
      // Stored only after success, so a failed attempt leaves work_dir empty and a later call
      // tries afresh.
      state.work_dir = path + "\\";
      return state.work_dir;
    }
    // Access denied is taken to mean that the name exists, so another is tried, up to 64 in all.
    // Any other error would come back with every name and ends the loop at once.
    if (error != machine::DosErrorCode::kAccessDenied) break;  // not a name taken
  }
  machine::throw_door_error(machine::door_error_from_dos(error),
                            "work directory in " + state.config.quiv_dir + " not made");
}

std::string WorkPath(DoorState& state, std::string_view name) {
  return WorkDirectory(state) + std::string(name);
}

std::string WorkDirectoryHostPath(DoorState& state) {
  const std::string& path = WorkDirectory(state);
  // The host path is asked for without the trailing backslash.
  return state.machine.dos().host_path(std::string_view(path).substr(0, path.size() - 1)).string();
}

void RemoveWorkDirectory(DoorState& state) {
  if (state.work_dir.empty()) return;
  try {
    std::string path = state.work_dir;
    path.pop_back();
    state.machine.dos().remove_tree(path);
  } catch (...) {
    // Ending the door matters more than a directory left behind.
  }
  state.work_dir.clear();
  // Given up only after the removal, so that another node's start does not take the directory for
  // a dead call's while it is being emptied. This happens after a failed removal too.
  state.work_dir_hold = {};
}

void RemoveDeadCallsWorkDirectories(DoorState& state) {
  try {
    std::string quiv_dir = state.config.quiv_dir;
    if (quiv_dir.ends_with('\\')) quiv_dir.pop_back();
    state.machine.dos().remove_unheld_directories(quiv_dir, kWorkDirectoryPattern);
  } catch (...) {
    // Old directories left are no reason to turn a caller away.
  }
}

}  // namespace door
