#!/usr/bin/env bash
# Builds one CMake preset (default: `default`), installing missing Debian packages first.
# Usage: scripts/build.sh [PRESET]
set -euo pipefail

preset=${1:-default}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
