/*
 * Puts a door behind a listening socat. A generated shell script sets the directory and
 * environment and then becomes the door; socat runs it on a pty once a caller connects, so the
 * script must stay in place until then. The kernel picks the port, which is read back from socat's
 * log.
 */
#include "tests/e2e/telnet_door_server.h"

#include <regex>

#include "machine/dos/path.h"
#include "tests/support/temp_dir.h"

namespace quiv_test {

namespace fs = std::filesystem;

std::string PathOf(const char* program) {
  const auto found = run_door({"-c", std::string("command -v ") + program}, {}, "/", kDefaultTimeoutMs,
                              {}, "/bin/sh");
  return found.exit_code == 0 ? found.stdout_text.substr(0, found.stdout_text.find('\n')) : "";
}

TelnetDoorServer StartTelnetDoor(const sample_bbs::SampleBbs& bbs, const fs::path& scratch,
                                 bool keep_traffic) {
  using machine::shell_quote;
  // socat's address syntax has no room for "C:\RA\NODE1": a script starts the door.
  const fs::path script = scratch / "door.sh";
  std::string lines = "#!/bin/sh\ncd " + shell_quote(bbs.cwd.string()) + " || exit 1\n";
  for (const auto& [key, value] : bbs.environment) lines += "export " + key + "=" + shell_quote(value) + "\n";
  // These exports come after the loop so that they win over the same names in the BBS's
  // environment.
  lines += "export QUIV_COM1=stdio,telnet QUIV_CONSOLE=none\nexec " + shell_quote(DoorBinary());
  for (const std::string& arg : bbs.door_args) lines += " " + shell_quote(arg);
  write_file_bytes(script, lines + "\n");
  fs::permissions(script, fs::perms::owner_all);

  DoorOptions server;
  server.program = PathOf("socat");
  // Given twice, -d makes socat log notices too, among them the "listening on" line that the port
  // is read from.
  server.args = {"-d", "-d"};
  if (keep_traffic) {
    server.args.insert(server.args.end(), {"-r", (scratch / "from_caller").string(), "-R",
                                           (scratch / "to_caller").string()});
  }
  server.args.push_back("TCP-LISTEN:0,bind=127.0.0.1");
  // A raw pty without echo: no byte of the client's is cooked before the door sets the line raw.
  server.args.push_back("EXEC:" + script.string() + ",pty,raw,echo=0,setsid,ctty");
  server.line = CallerLine::kStdio;
  TelnetDoorServer started;
  started.socat = std::make_unique<DoorProcess>(server);
  std::smatch port;
  const std::regex listening("listening on AF=2 127\\.0\\.0\\.1:([0-9]+)");
  if (started.socat->wait_until([&] {
        // The match keeps iterators into this text, so it is bound by reference: a local copy
        // would be gone before port[1] is read.
        const std::string& text = started.socat->stderr_text();
        return std::regex_search(text, port, listening);
      })) {
    started.port = port[1];
  }
  return started;
}

}  // namespace quiv_test
