#!/usr/bin/env bash
# Builds the release tree and the Debian package from it:
# build/package/quivdoor_<version>_<arch>.deb and quivread_<version>_<arch>.deb
# (their paths are printed last).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
rm -f build/package/*.deb
(cd build && cpack -G DEB >/dev/null)
ls build/package/*.deb
