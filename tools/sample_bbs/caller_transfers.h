#pragma once
// What a caller's terminal program does when the door starts a ZMODEM
// transfer: it sees the sender's or the receiver's first header on the line
// and runs lrzsz on its end, the way a terminal program's auto-download does.
//
// The door's sender (its "sz") opens with ZRQINIT, a hex header of type 00;
// its receiver ("rz") with ZRINIT, type 01. Each is "**", ZDLE (18h), "B"
// and the type in hex.

#include <filesystem>
#include <string>
#include <string_view>

namespace sample_bbs {

enum class ZmodemStart { kNone, kSender, kReceiver };

// Fed the line's bytes in any pieces; reports a header once, as it completes.
class ZmodemWatch {
 public:
  ZmodemStart feed(std::string_view bytes);

 private:
  std::string tail_;  // the last bytes, for a header split across pieces
};

struct CallerTransfers {
  std::filesystem::path directory;  // empty: no transfers, the headers show as text
  std::string reader;               // run on a received packet, when given
};

// rz on the line into the directory; the file received, or "" when none.
std::filesystem::path ReceiveOnLine(int line, const std::filesystem::path& directory);
// sz of every tag file (QUIV*.NEW) in the directory; with none, the
// transfer is cancelled (CTRL-X), as a caller would.
void SendTagFilesOnLine(int line, const std::filesystem::path& directory);
// The reader on this terminal, on the packet; its exit status.
int RunReader(const std::string& reader, const std::filesystem::path& packet);

}  // namespace sample_bbs
