#!/usr/bin/env bash
# Builds one CMake preset (default: `default`) and runs its tests.
# Usage: scripts/test.sh [PRESET]
set -euo pipefail

preset=${1:-default}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/build.sh "$preset"
ctest --preset "$preset"

if [[ "$preset" == default ]]; then
  # Every answer path of every level template, each from a fresh save.
  build/default/crossroads play --headless --all-paths
fi
