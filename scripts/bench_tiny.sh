#!/usr/bin/env bash
# Every benchmark once at a tiny size, untimed: they keep running as the code
# under them changes. The figures mean nothing at these sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=build/bench
run() {
  echo "== $*"
  "$bench/$@"
}
run idle_menu --seconds 1
run menu_writes
run key_latency --rounds 4
run relay_throughput --megabytes 1 --runs 1
run packet_scan --areas 4 --files 5 --runs 1
run packet_scan --areas 4 --files 10 --runs 1 --line-length 600
run packet_scan_nas --areas 2 --files 3 --delay-us 0 --runs 1
# with a delay, so that the mount's queue of delayed answers runs too
run packet_scan_nas --areas 4 --files 10 --delay-us 200 --read-only
run reader_open --areas 3 --files 5 --runs 1
run tag_set --records 100
# The reader's web page in headless Chromium, when the page is built.
if [ -f build/quivread.html ]; then
  echo "== page_open.py"
  /usr/bin/python3 bench/page_open.py --areas 3 --files 5 --runs 1
fi
