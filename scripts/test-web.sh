#!/usr/bin/env bash
# Builds the browser page and the headless command for node, then runs their tests: the node
# trace test (the WebAssembly core plays to the native runner's trace; needs the native build,
# which it makes when missing) and the browser test (the page in Debian's headless Chromium on a
# phone's viewport with touch). Longer browser runs: CROSSROADS_WEB_LEVELS=20 plays the story.
# Usage: scripts/test-web.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/build-web.sh
if [[ ! -x build/default/crossroads ]]; then
  bash scripts/build.sh default
fi
cd tests/web
node --test trace.test.mjs browser.test.mjs serve.test.mjs
