/*
 * Ends the door in one of three ways: the normal exit, a stop at start-up or an error exit. Each
 * one reports what happened first and shuts the machine down last, since the log, screen and
 * console are reached through the machine. The steps are wrapped one by one in EvenIfItFails, so a
 * failing log write cannot keep the later steps from running. The overloads that take the door's
 * state add the log line and then pass on to those that need the machine alone.
 */
#include "door/exits.h"

#include <new>
#include <stdexcept>
#include <system_error>

#include "door/diagnosis.h"
#include "door/log.h"
#include "door/ra_data.h"
#include "machine/dos/error.h"
#include "term/serial_port.h"

namespace door {
namespace {

constexpr int kOutOfMemory = 7;
constexpr int kInternalError = 51;
constexpr int kStartupPauseMs = 2000;

// Whatever happens while the door is already ending must not keep it from
// returning its exit code.
template <typename Action>
void EvenIfItFails(Action action) {
  // Swallows every exception, whatever its type, so an action that fails halfway is simply
  // abandoned.
  try {
    action();
  } catch (...) {
  }
}

}  // namespace

// Number 7 gives "ERROR -  7  0 ", with two blanks on each side of the 7.
std::string ErrorExitLine(int error_number) {
  return "ERROR - " + (" " + std::to_string(error_number) + " ") + " 0 ";
}

// The order of the casts matters: std::length_error and std::out_of_range both derive from
// std::logic_error, so testing that one first would turn their numbers 7 and 9 into 5.
int ErrorNumberOf(const std::exception& failure) {
  using machine::DoorErrorNumber;
  if (const auto* dos = dynamic_cast<const machine::DosFailure*>(&failure)) return dos->number();
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return kOutOfMemory;
  if (const auto* host = dynamic_cast<const std::system_error*>(&failure)) {
    // Only these two categories carry errno values; a code from another category would be misread,
    // so it becomes 51.
    if (host->code().category() == std::generic_category() ||
        host->code().category() == std::system_category()) {
      return static_cast<int>(machine::door_error_from_errno(host->code().value()));
    }
    return kInternalError;
  }
  if (dynamic_cast<const std::length_error*>(&failure)) return kOutOfMemory;
  if (dynamic_cast<const std::out_of_range*>(&failure)) {
    return static_cast<int>(DoorErrorNumber::kSubscriptOutOfRange);
  }
  if (dynamic_cast<const std::logic_error*>(&failure)) {
    return static_cast<int>(DoorErrorNumber::kIllegalFunctionCall);
  }
  return kInternalError;
}

// At most one reason is logged, the first that applies: time used up, then idle, then lost
// carrier. The line about leaving the door follows in every case.
void NormalExit(DoorState& state) {
  if (state.terminal.call_time.used_up) {
    const int minutes = state.terminal.call_time.minutes;
    EvenIfItFails([&] {
      WriteLogLine(state, " Time limit of " + std::to_string(minutes) +
                              (minutes == 1 ? " minute" : " minutes") + " used up, call ended");
    });
  } else if (state.machine.idle_call_ended()) {
    const auto minutes = state.machine.idle_limit().count();
    EvenIfItFails([&] {
      WriteLogLine(state, " Idle for " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes") +
                              ", call ended");
    });
  } else if (term::CallerHasGone(state.terminal)) {
    EvenIfItFails([&] { WriteLogLine(state, std::string(kLostCarrierEvent)); });
  }
  EvenIfItFails([&] { WriteLogLine(state, std::string(kLeftTheDoorEvent)); });
  EvenIfItFails([&] { state.machine.screen().set_colours(7, 0); });
  EvenIfItFails([&] { state.machine.shut_down(); });
}

void StartupStopExit(machine::Machine& machine, const StartupStop& stop) {
  if (!stop.cause.empty()) {
    EvenIfItFails([&] { machine.console().report_cause(std::string(kDiagnosisPrefix) + stop.cause); });
  } else if (machine.console().has_keyboard()) {
    // A console on a terminal shows the line there, not on standard error,
    // where a BBS keeps what its doors say.
    EvenIfItFails([&] { machine.console().report_cause(std::string(kDiagnosisPrefix) + stop.message); });
  }
  if (stop.beep) EvenIfItFails([&] { machine.beep(); });
  EvenIfItFails([&] { machine.report_line(stop.message); });
  if (stop.pause) EvenIfItFails([&] { machine.pause_for_key(kStartupPauseMs); });
  EvenIfItFails([&] { machine.shut_down(); });
}

void StartupStopExit(DoorState& state, const StartupStop& stop) {
  // Without a caller name or the RA directory there is no log line. The log's name may not have
  // been read yet at this point, so it is fetched on demand.
  if (!state.caller.caller_name.empty() && !state.config.ra_dir.empty()) {
    EvenIfItFails([&] {
      if (state.log_file_name.empty()) ReadLogFileName(state);
      WriteLogLine(state, " Stopped at start-up: " + (stop.cause.empty() ? stop.message : stop.cause));
    });
  }
  StartupStopExit(state.machine, stop);
}

void ErrorExit(machine::Machine& machine, int error_number) {
  EvenIfItFails([&] { machine.report_line(ErrorExitLine(error_number)); });
  EvenIfItFails([&] { machine.shut_down(); });
}

void ErrorExit(DoorState& state, const std::exception& failure) {
  // Taken before any reporting, so the number shown stays the original failure's even when a
  // report fails. Likewise, words stays empty if FailureWords throws.
  const int number = ErrorNumberOf(failure);
  std::string words;
  EvenIfItFails([&] { words = FailureWords(failure); });
  EvenIfItFails([&] { state.machine.console().report_cause(ErrorDiagnosis(number, words)); });
  // A log that cannot be written is itself often the failure: tried once, quietly.
  EvenIfItFails([&] { WriteLogLine(state, ErrorLogEvent(number, words)); });
  ErrorExit(state.machine, number);
}

}  // namespace door
