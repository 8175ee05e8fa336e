#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the sample BBS
# need, when any is missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libncurses-dev libgtest-dev libgmock-dev
          libvterm-dev lrzsz p7zip-full faketime libfaketime attr libarchive-dev nlohmann-json3-dev
          libtelnet-dev zlib1g-dev socat clang libclang-rt-14-dev dpkg-dev lintian libfuse3-dev fuse3
          emscripten nodejs chromium chromium-driver python3-selenium zssh putty-tools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm installs the tests' zmodem.js: some builds of nodejs carry it, Debian's has it apart.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  # Another set-up on this machine may hold the package lock: wait for it.
  lock=(-o DPkg::Lock::Timeout=600)
  # The package manager's own output goes to a log, one line per step here.
  log="${TMPDIR:-/tmp}/quivdoor-setup.log"
  : >"$log"
  step() {
    echo "$1"
    shift
    if ! "$@" >>"$log" 2>&1; then
      echo "setup failed; the package manager's output is in $log" >&2
      exit 1
    fi
  }
  step "Updating the package lists" "${sudo_cmd[@]}" apt-get "${lock[@]}" update -qq
  step "Installing: ${missing[*]}" "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get "${lock[@]}" install -y -qq "${missing[@]}"
fi
