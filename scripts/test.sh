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
  # TODO(lead): the headless run of every path through the game goes here, once
  # build/default/crossroads supports it.
  :
fi
