#!/usr/bin/env bash
# Builds the door, writes a fresh sample BBS under sample/ and runs the door on
# it with you at this terminal.
#
#   scripts/demo.sh          you are the caller: COM1 is this terminal (stdio),
#                            no sysop console
#   scripts/demo.sh sysop    a local call: the sysop's console on this terminal
#
# As the caller you sit at a PC's ANSI terminal: `sample_bbs caller` puts the
# door's line on a pty and shows its CP437 here as UTF-8.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-caller}
case $mode in
  caller|sysop) ;;
  *) echo "usage: scripts/demo.sh [caller|sysop]" >&2; exit 2 ;;
esac

./scripts/build.sh
rm -rf sample
build/sample_bbs write sample --quiet >/dev/null
eval "$(build/sample_bbs env sample)"
door=$PWD/build/quivdoor
sample_bbs=$PWD/build/sample_bbs
log=sample/c/RA/RA1.LOG
cd sample/c/QUIV

status=0
if [ "$mode" = sysop ]; then
  QUIV_CONSOLE=tty "$door" 'C:\RA\NODE1' 0 || status=$?
else
  export QUIV_COM1=stdio QUIV_CONSOLE=none
  if [ -t 0 ] && [ -t 1 ]; then
    echo "Calling Star Base BBS as John Caller. Ctrl-] hangs up."
    "$sample_bbs" caller -- "$door" 'C:\RA\NODE1' 1 || status=$?
  else
    "$door" 'C:\RA\NODE1' 1 || status=$?
  fi
fi

cd - >/dev/null
echo
echo "The door has ended (exit code $status)."
if [ -f "$log" ]; then
  echo "The BBS log, $log:"
  cat "$log"
fi
