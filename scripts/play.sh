#!/usr/bin/env bash
# Builds the default preset and plays; arguments go to the `crossroads` command.
# Usage: scripts/play.sh [crossroads arguments...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/build.sh default
exec build/default/crossroads "$@"
