#!/usr/bin/env bash
# Draws the contact sheet of each level's shots into docs/sheets/level1.png .. level5.png: every
# shot of both answers of every event, at the frame the framing check looks at, with the free
# area's edges, a ring on each subject (green in the free area and legible, red not) and its
# legibility figures (share seen, head height, facing of the person in need). Builds the
# default preset first. Needs a display: under Xvfb when one is installed, else SDL's offscreen
# driver. Compiler jobs as the cores and the available memory allow (CROSSROADS_JOBS=N to
# choose).
# Usage: scripts/contact_sheets.sh [OUT_DIR]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/docs/sheets}
cd "$root"
source scripts/jobs.sh
jobs=$(crossroads_jobs)
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target contact_sheet
mkdir -p "$out"
run=()
if [ -z "${DISPLAY:-}" ]; then
  if command -v xvfb-run >/dev/null; then
    run=(xvfb-run -a -s "-screen 0 1280x1400x24")
  else
    export SDL_VIDEODRIVER=offscreen
  fi
fi
for level in 1 2 3 4 5; do
  "${run[@]}" build/default/contact_sheet --level "$level" --out "$out/level$level.png"
done
