#!/usr/bin/env bash
# Builds the release tree and the Debian package from it:
# build/package/quivdoor_<version>_<arch>.deb (its path is printed last).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
rm -f build/package/*.deb
(cd build && cpack -G DEB >/dev/null)
ls build/package/quivdoor_*.deb
