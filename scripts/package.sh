#!/usr/bin/env bash
# Builds the Debian package build/crossroads_<version>_amd64.deb from the default preset's
# build: only the game is built (nothing when it is up to date, as after scripts/test.sh), then
# CPack installs its runtime files under /usr, strips the binary and reads the libraries it
# links into the package's dependencies (dpkg-shlibdeps). Prints the package's path.
# Usage: scripts/package.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh >&2
if [[ ! -f build/default/CMakeCache.txt ]]; then
  cmake --preset default >&2
fi
cmake --build build/default --target crossroads >&2
# CPack's work folder stays out of build/'s top, where only the package lands.
rm -rf build/package
cpack --config build/default/CPackConfig.cmake -B build/package >&2
package=$(find build/package -maxdepth 1 -name 'crossroads_*.deb' -print -quit)
if [[ -z "$package" ]]; then
  echo "package: cpack made no crossroads_*.deb" >&2
  exit 1
fi
mv -f "$package" build/
echo "build/$(basename "$package")"
