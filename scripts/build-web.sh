#!/usr/bin/env bash
# Builds the browser page into build/web/site (a static folder any file server can serve) and
# the headless command for node (build/web/crossroads.js), installing what is missing first.
# Compiler jobs as the cores and the available memory allow (CROSSROADS_JOBS=N to choose).
# Usage: scripts/build-web.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source scripts/jobs.sh

bash scripts/install-deps.sh web
# Debian's emscripten finds its JavaScript tools (acorn, terser) only through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=$(crossroads_jobs)
cmake --preset web
cmake --build --preset web -j "$jobs"
echo "build-web: the page is in build/web/site (scripts/serve-web.sh serves it)"
