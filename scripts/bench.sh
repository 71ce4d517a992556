#!/usr/bin/env bash
# Builds the default preset and prints every performance figure beside its target
# (bench/perf.py), the window rows under a virtual X server. Asserts nothing; takes a few
# minutes. Usage: scripts/bench.sh [--quick] [--skip-window]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh --bench
bash scripts/build.sh default
if [[ -n "${DISPLAY:-}" ]]; then
  python3 bench/perf.py build/default "$@"
else
  xvfb-run -a -s "-screen 0 1280x1400x24" python3 bench/perf.py build/default "$@"
fi
