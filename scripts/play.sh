#!/usr/bin/env bash
# Builds the game alone (the `crossroads` command of the default preset: no tests, benchmarks
# or tools) and plays; arguments go to the `crossroads` command. Compiler jobs as
# scripts/build.sh chooses them (CROSSROADS_JOBS=N to choose).
# Usage: scripts/play.sh [crossroads arguments...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/build.sh default crossroads
exec build/default/crossroads "$@"
