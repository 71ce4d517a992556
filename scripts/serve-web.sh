#!/usr/bin/env bash
# Serves the built page (build/web/site) on the local network, so a phone on the same network
# can open it, and prints the addresses to open. Stop it with Ctrl-C.
# Usage: scripts/serve-web.sh [PORT] [ADDRESS]   (default: 8000 on every address, 0.0.0.0)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
port=${1:-8000}
address=${2:-0.0.0.0}
site="$root/build/web/site"
if [[ ! -f "$site/index.html" ]]; then
  echo "serve-web: $site has no page yet: run scripts/build-web.sh first" >&2
  exit 1
fi
echo "serve-web: serving $site"
echo "serve-web: on this machine: http://localhost:$port/"
if [[ "$address" == 0.0.0.0 ]] && command -v hostname >/dev/null 2>&1; then
  for ip in $(hostname -I 2>/dev/null); do
    [[ "$ip" == *:* ]] || echo "serve-web: on the local network: http://$ip:$port/"
  done
fi
# The brotli or gzip form of each file to a browser that takes it, .wasm as application/wasm
# (compiled while it downloads), every answer revalidated by its ETag (scripts/web_serve.py).
exec python3 "$root/scripts/web_serve.py" "$site" "$port" "$address"
