#!/usr/bin/env bash
# Draws the cast sheet, docs/art/cast.png: every kind of figure from the front, the side and the
# back, and its face in each expression at a medium and a wide shot's size (docs/art.md). Builds
# the default preset first. Needs no display: SDL's offscreen driver when there is none.
# Usage: scripts/cast_sheet.sh [OUT_FILE]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/docs/art/cast.png}
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default --target cast_sheet
if [ -z "${DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=offscreen
fi
build/default/cast_sheet --out "$out"
