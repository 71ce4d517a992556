#!/usr/bin/env bash
# Installs the Debian packages Crossroads builds, tests and plays with, and only those that
# are missing, so a machine that already has them needs neither root nor the network.
# Usage: scripts/install-deps.sh [web] [--bench] [--review]
#   web: also what the browser build and its tests need (emscripten, Chromium, fontTools,
#   node and npm), and the pinned playwright-core of tests/web from the npm registry.
#   --bench: also what scripts/bench.sh runs.
#   --review: also what scripts/story_frames.py (the blind reading's frames) needs.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  cmake ninja-build g++ pkg-config
  nlohmann-json3-dev libglm-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libegl-dev libgles-dev libgl1-mesa-dri libglx-mesa0 libegl-mesa0
  libstb-dev fonts-dejavu-core
  libopenal-dev
  xvfb xauth
  # the package (dpkg-shlibdeps) and the tests of the installed tree and of the package
  dpkg-dev desktop-file-utils appstream strace file
  clang-14 libclang-rt-14-dev llvm-14
)
web=false
for option in "$@"; do
  case "$option" in
    web)
      web=true
      packages+=(emscripten chromium python3-fonttools python3-brotli nodejs npm)
      ;;
    --bench)
      packages+=(python3 valgrind glmark2-x11)
      ;;
    --review)
      # The blind reading's frames (scripts/story_frames.py).
      packages+=(python3 python3-pil)
      ;;
    *)
      echo "usage: scripts/install-deps.sh [web] [--bench] [--review]" >&2
      exit 2
      ;;
  esac
done

# Packages whose command is enough, from wherever it came (a node with its own npm, say).
declare -A command_of=([nodejs]=node [npm]=npm)

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps: dpkg-query not found; this script needs Debian (or a derivative) with apt" >&2
  exit 1
fi

# The browser tests' one npm package, at the version package-lock.json pins (never a browser:
# they drive Debian's Chromium).
install_playwright() {
  [[ "$web" == true ]] || return 0
  local want have
  want=$(sed -n 's/.*"playwright-core": "\(.*\)".*/\1/p' "$root/tests/web/package.json")
  # A fresh clone has no node_modules yet: nothing installed is no version.
  have=$(sed -n 's/.*"version": "\(.*\)".*/\1/p' "$root/tests/web/node_modules/playwright-core/package.json" 2>/dev/null | head -1 || true)
  if [[ "$have" == "$want" ]]; then
    return 0
  fi
  echo "install-deps: installing playwright-core $want (npm ci in tests/web)"
  (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
}

missing=()
for package in "${packages[@]}"; do
  if [[ -n "${command_of[$package]:-}" ]] && command -v "${command_of[$package]}" >/dev/null 2>&1; then
    continue
  fi
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [[ "$status" == installed ]] || missing+=("$package")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "install-deps: all packages present"
  install_playwright
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: missing packages: ${missing[*]}" >&2
  echo "install-deps: run this script as root, or install sudo, to install them" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# env carries the setting through sudo, which drops the caller's environment.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
install_playwright
