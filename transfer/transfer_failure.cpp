/*
 * Words a failed command's result for the log and shows the caller a short notice on a freshly
 * cleared screen.
 */
#include "transfer/transfer_failure.h"

#include "door/log.h"
#include "term/screen_output.h"
#include "term/serial_port.h"
#include "term/status_bar.h"

namespace transfer {

std::string TransferFailureText(const machine::CommandResult& result) {
  return " (" + door::CommandEndText(result) + ")";
}

void ShowTransferFailed(door::DoorState& state, std::string_view hint) {
  // Checked before any drawing, so a lost caller costs neither output nor the pause of 3000 ms.
  if (term::CallerHasGone(state.terminal)) return;
  // The caller's transfer program may have left its own lines on the screen.
  term::ClearScreens(state.terminal);
  term::DrawStatusMain(state.machine.screen(), state.status_values());
  term::PrintAt(state.terminal, kTransferFailed, 7, 1, 1, 31, 40);
  if (!hint.empty()) term::PrintAt(state.terminal, hint, 8, 1, 0, 37, 40);
  state.machine.pause_for_key(kTransferFailedPauseMs, term::CallerPortBase(state.terminal));
}

}  // namespace transfer
