#pragma once
// Keepalive probes on a caller's TCP connection: a caller whose link died
// without a word (a half-open connection) then shows as a lost carrier
// within about a minute and a half, instead of never.

namespace machine {

// Turns the probes on for a TCP socket; any other descriptor is left alone.
// Best effort: a socket that refuses keeps working without them.
void keep_tcp_alive(int fd);

}  // namespace machine
