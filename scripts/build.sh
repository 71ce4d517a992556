#!/usr/bin/env bash
# Builds one CMake preset (default: `default`), installing missing Debian packages first; with
# TARGETs only those and what they need. Compiler jobs: as many as the cores and the available
# memory allow (scripts/jobs.sh); CROSSROADS_JOBS=N chooses N.
# Usage: scripts/build.sh [PRESET [TARGET...]]
set -euo pipefail

preset=${1:-default}
shift || true
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source scripts/jobs.sh

bash scripts/install-deps.sh
jobs=$(crossroads_jobs)
cmake --preset "$preset"
if [[ $# -gt 0 ]]; then
  cmake --build --preset "$preset" -j "$jobs" --target "$@"
else
  cmake --build --preset "$preset" -j "$jobs"
fi
