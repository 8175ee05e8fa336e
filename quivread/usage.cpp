/*
 * Holds the program's fixed texts, the version line and the help. They are views of string
 * literals, so they last for the whole run and need no allocation. Each ends in a line break and
 * can be printed as it stands.
 */
#include "quivread/usage.h"

namespace quivread {

// A const at namespace scope is private to its file unless declared extern first; the declaration
// in usage.h, included above, is what lets other files link to it.
const std::string_view kVersion = "quivread 1.0\n";

// A raw string: line breaks and indents are printed as typed, and a comment put inside would be
// printed too. The keys it names are written by hand, so a change in the key table does not reach
// them.
const std::string_view kUsage =
    R"(Usage: quivread PACKET | DIR
       quivread areas PACKET [--json]
       quivread files PACKET [--area N] [--newer YYYY-MM-DD] [--json]
       quivread search PACKET TEXT [--json]
       quivread tag PACKET N:NAME... [-o DIR] [--force]
       quivread untag PACKET N:NAME... [-o DIR]
       quivread tags [PACKET] TAGFILE [--json]
       quivread --html

Reads a file-list packet from a BBS off line and writes the tag file that
names the files to download. PACKET is the archive the BBS sent, or a
directory holding its AREAS.DAT, FILES.DAT and DESC.DAT.

Without a command, opens the packet full screen (it needs a terminal): ?
or F1 lists the keys; Enter opens, q or Esc goes back, Q quits, Space tags,
/ searches, n finds the next hit, d shows files newer than a date, t lists
the tags, w writes the tag file. A DIR that is no packet lists the
packets in it to open.

  areas       the areas: position, whether chosen, number of files, name
  files       the files of every area or of area N, those dated on or
              after --newer
  search      files whose name or description holds TEXT, any case
  tag         adds files to the tag file (N is the area position); a name
              the packet does not list is refused unless --force
  untag       takes files out of the tag file
  tags        lists a tag file; with the PACKET, each file's size and
              the total
  --html      prints where the reader's web page is (quivread.html, the
              same reader for any browser, to hand to callers)
Options may stand anywhere on the line; --json writes JSON, one object a
line.

The tag file is QUIV + the first four characters of the BBS name + .NEW,
written into DIR (default: the packet's directory); send it to the BBS with
its upload command. Tags made full screen are kept between runs in
$XDG_STATE_HOME/quivread/tags.

Exit status: 0 done, 1 refused (a wrong command line, a name not in the
packet), 2 a packet or tag file that cannot be read.
)";

}  // namespace quivread
