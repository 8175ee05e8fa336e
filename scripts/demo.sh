#!/usr/bin/env bash
# Builds the door, writes a fresh sample BBS under sample/ and runs the door on
# it.
#
#   scripts/demo.sh [auto]   the door's main job, nobody at the keyboard: the
#                            BBS starts it in automatic mode (/A) for a scripted
#                            caller (`sample_bbs call-auto`) who accepts the
#                            proposed days, presses Enter at the download
#                            prompt and receives the packet with rz into
#                            sample/received/; the packet is then unpacked
#                            with 7z and listed
#   scripts/demo.sh caller   you are the caller: COM1 is this terminal (stdio),
#                            no sysop console; at D your terminal receives the
#                            packet with rz into sample/received/ and opens it
#                            in quivread (tag with Space, w writes the tag
#                            file, q goes back to the door); at U it sends the
#                            tag file with sz
#   scripts/demo.sh reader   the automatic call, then the packet it brought
#                            opened in quivread
#   scripts/demo.sh sysop    a local call: the sysop's console on this terminal
#   scripts/demo.sh tree DIR the door on the files of any directory tree:
#                            sample/tree mirrors DIR (directories made, files
#                            linked, DIR itself untouched), `quivdoor-areas`
#                            turns each of its directories (4 levels deep)
#                            into a file area, and you call as in `caller`
#                            (answer 999 at the days prompt for every file)
#   scripts/demo.sh telnet [PORT]
#                            the door on a telnet port of this machine
#                            (127.0.0.1, default 2323) through socat, one door
#                            per connection, speaking telnet itself
#                            (QUIV_COM1=stdio,telnet); try it with the
#                            `telnet 127.0.0.1 PORT` it prints
#
# As the caller you sit at a PC's ANSI terminal: `sample_bbs caller` puts the
# door's line on a pty and shows its CP437 here as UTF-8.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-auto}
case $mode in
  auto|caller|sysop|telnet|reader) ;;
  tree) [ -d "${2:-}" ] || { echo "usage: scripts/demo.sh tree DIR" >&2; exit 2; } ;;
  *) echo "usage: scripts/demo.sh [auto|caller|sysop|reader|telnet [PORT]|tree DIR]" >&2; exit 2 ;;
esac

fail() {
  echo "demo: $*" >&2
  exit 1
}

./scripts/build.sh
rm -rf sample
build/sample_bbs write sample --quiet >/dev/null
eval "$(build/sample_bbs env sample)"
door=$PWD/build/quivdoor
sample_bbs=$PWD/build/sample_bbs
reader=$PWD/build/quivread
received=$PWD/sample/received
log=sample/c/RA/RA1.LOG

show_log() {
  if [ -f "$log" ]; then
    echo "The BBS log, $log:"
    tr -d '\r' <"$log"
  fi
}

if [ "$mode" = auto ] || [ "$mode" = reader ]; then
  echo
  echo "Star Base BBS runs the door for John Caller on node 1: quivdoor 'C:\\RA\\NODE1' 1 /A"
  (cd sample/c/QUIV &&
   QUIV_COM1=stdio QUIV_CONSOLE=none "$sample_bbs" call-auto "$received" -- "$door" 'C:\RA\NODE1' 1 /A) ||
    { show_log; fail "the automatic call did not go through (see above)"; }
  shopt -s nullglob nocaseglob
  packets=("$received"/QUIV*)
  [ ${#packets[@]} -eq 1 ] && [ -f "${packets[0]}" ] || fail "expected one packet in $received"
  packet=${packets[0]}
  if [ "$mode" = reader ]; then
    echo "Opening $packet in quivread (q quits; 'quivread --help' lists the keys)."
    exec "$reader" "$packet"
  fi
  unpacked=$received/unpacked
  7z x -y -bso0 -bsp0 -o"$unpacked" "$packet" || fail "7z could not unpack $packet"
  echo
  echo "The packet $packet, unpacked into $unpacked:"
  "$sample_bbs" packet "$unpacked" || fail "the packet could not be listed"
  echo
  show_log
  exit 0
fi

if [ "$mode" = tree ]; then
  # The areas live on drive T:, the mirror, so that every area's DOS path
  # fits the door's 40 columns however deep DIR itself lies.
  tree=$(realpath "$2")
  mirror=$PWD/sample/tree
  mkdir -p "$mirror"
  (cd "$tree" && find . -maxdepth 4 -name '.?*' -prune -o -type d -print0) |
    while IFS= read -r -d '' dir; do mkdir -p "$mirror/$dir"; done
  (cd "$tree" && find . -maxdepth 5 -name '.?*' -prune -o -type f -print0) |
    while IFS= read -r -d '' file; do
      if [ -d "$mirror/$(dirname "$file")" ]; then ln -sf "$tree/${file#./}" "$mirror/$file"; fi
    done
  list=$PWD/sample/areas.lst
  echo "; file areas of $tree" >"$list"
  (cd "$mirror" && find . -type d -print0 | sort -z) |
    while IFS= read -r -d '' dir; do
      if [ -z "$(find "$mirror/$dir" -maxdepth 1 -type l -print -quit)" ]; then continue; fi
      rel=${dir#.}; rel=${rel#/}
      dos="T:\\${rel//\//\\}"
      if [ ${#dos} -gt 39 ]; then echo "demo: left out, its path is too long for the door: $rel" >&2; continue; fi
      name=${rel:-$(basename "$tree")}
      printf '%s = %s\n' "${name:0:40}" "$dos" >>"$list"
    done
  export QUIV_DRIVE_T=$mirror
  build/quivdoor-areas "$list" 'C:\RA' || fail "quivdoor-areas failed on $list"
  mode=caller
fi

if [ "$mode" = telnet ]; then
  port=${2:-2323}
  command -v socat >/dev/null || fail "socat is missing (scripts/setup.sh installs it)"
  # socat's address syntax has no room for "C:\RA\NODE1": a script starts the door.
  starter=$PWD/sample/telnet-door.sh
  cat >"$starter" <<EOF_STARTER
#!/bin/sh
cd '$PWD/sample/c/QUIV' && QUIV_COM1=stdio,telnet QUIV_CONSOLE=none exec '$door' 'C:\RA\NODE1' 1
EOF_STARTER
  chmod +x "$starter"
  echo "Star Base BBS answers telnet on 127.0.0.1 port $port. Try it from another terminal:"
  echo
  echo "    telnet 127.0.0.1 $port"
  echo
  echo "(Ctrl-C here stops listening; the log is $log.)"
  # A raw pty without echo: no byte of the client's is cooked before the door sets the line raw.
  exec socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" "EXEC:$starter,pty,raw,echo=0,setsid,ctty"
fi

cd sample/c/QUIV
status=0
if [ "$mode" = sysop ]; then
  QUIV_CONSOLE=tty "$door" 'C:\RA\NODE1' 0 || status=$?
else
  export QUIV_COM1=stdio QUIV_CONSOLE=none
  if [ -t 0 ] && [ -t 1 ]; then
    echo "Calling Star Base BBS as John Caller. Ctrl-] hangs up."
    "$sample_bbs" caller --receive "$received" --reader "$reader" -- "$door" 'C:\RA\NODE1' 1 || status=$?
  else
    "$door" 'C:\RA\NODE1' 1 || status=$?
  fi
fi

cd - >/dev/null
echo
echo "The door has ended (exit code $status)."
show_log
