#pragma once
// A scripted caller for the door's automatic mode ("/A"): the whole download
// with nobody at a keyboard.
//
// The door runs on a fresh pty as with RunAsCaller. The caller reads the line
// until the packet request shows, presses Enter (the proposed days), reads on
// until the download prompt shows, presses Enter and runs lrzsz `rz` on its
// end of the line; rz waits for the door's sender by itself and receives the
// packet into the caller's directory. Then it waits for the door to end.
// Every wait is bounded; a prompt that never comes, a failed transfer or a
// door that does not end throws, with what the line showed last.

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sample_bbs {

// The caller's view of the line as text: the bytes with the ANSI sequences
// taken out, and a "\n" for each CR, LF, screen clear and cursor move to
// another row, so that what one row shows reads as one line (the door
// positions every piece of text, also the value next to its label). Fed in
// pieces as they arrive; a sequence may be split anywhere.
class LineText {
 public:
  void feed(std::string_view bytes);
  const std::string& text() const { return text_; }
  // Finds `needle` after what earlier finds consumed and consumes up to its
  // end; false when it has not arrived yet.
  bool consume(std::string_view needle);
  // The rest of the line after `label` in what has arrived (up to the next
  // "\n"), e.g. the value a screen shows after "File size: "; "" without one.
  std::string field(std::string_view label) const;
  // The last `count` non-empty lines, for a failure message.
  std::string tail(int count) const;

 private:
  enum class State { kText, kEscape, kCsi };
  std::string text_;
  std::size_t consumed_ = 0;
  State state_ = State::kText;
  std::string parameters_;  // of the CSI sequence being read
  int row_ = 0;             // the cursor's row, 0 when not known
};

struct AutoCall {
  std::filesystem::path receive_dir;   // where rz puts the packet (created)
  std::vector<std::string> door;       // the door's command line
  int timeout_s = 60;                  // bound of each wait
};

struct AutoCallResult {
  std::filesystem::path packet;  // the file rz received
  std::string shown_name;        // the packet name and size the door showed
  std::string shown_size;
  int door_status = 0;
};

// Progress goes to `progress`, one line per step. Throws std::runtime_error.
AutoCallResult CallAutomatic(const AutoCall& call, std::ostream& progress);

// sample_bbs call-auto DIR [--timeout SECONDS] -- COMMAND...
int CallAutoCommand(std::span<char*> words);

}  // namespace sample_bbs
