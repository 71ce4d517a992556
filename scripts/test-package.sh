#!/usr/bin/env bash
# The Debian package (scripts/package.sh) unpacked into a scratch root with `dpkg -x`, not
# installed: it holds only /usr, every library its binary needs belongs to a package it
# declares, and from there it prints its version and plays a level with HOME and
# XDG_DATA_HOME in a scratch folder, writing nothing but its save (every file call traced).
# Usage: scripts/test-package.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

deb=$(bash scripts/package.sh)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "test-package: $*" >&2
  exit 1
}

version=$(dpkg-deb -f "$deb" Version)
[[ "$(basename "$deb")" == "crossroads_${version}_amd64.deb" ]] || fail "$deb is not named crossroads_${version}_amd64.deb"
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./$' | grep -v '^\./usr/' || true)
[[ -z "$outside" ]] || fail "files outside /usr: $outside"
dpkg-deb -c "$deb" | grep -q '/usr/share/crossroads/fonts' && fail "the package carries the font (it depends on fonts-dejavu-core)"

target=$scratch/root
dpkg -x "$deb" "$target"
game=$target/usr/bin/crossroads
file "$game" | grep -q "stripped" && ! file "$game" | grep -q "not stripped" || fail "the binary is not stripped"

# Every library the binary links is found in a package that Depends names.
depends=$(dpkg-deb -f "$deb" Depends)
# Its package names, alternatives included, without their versions.
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/^ *//; s/ *$//')
declared() { grep -qxF "$1" <<<"$names"; }
for lib in $(objdump -p "$game" | awk '$1 == "NEEDED" {print $2}'); do
  path=$(ldconfig -p | awk -v lib="$lib" '$1 == lib && /x86-64/ {print $NF; exit}')
  [[ -n "$path" ]] || fail "$lib is not installed here"
  owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -1 | cut -d: -f1) || true
  [[ -n "$owner" ]] || owner=$(dpkg -S "$path" | head -1 | cut -d: -f1)
  declared "$owner" || fail "$lib comes from $owner, which Depends ($depends) does not name"
done
declared fonts-dejavu-core || fail "Depends does not name fonts-dejavu-core"

printed=$("$game" --version)
[[ "$printed" == "crossroads $version" || "$printed" == "crossroads $version (commit "* ]] ||
  fail "--version printed '$printed' for package version $version"

# A level from the unpacked root, every file call traced: what it creates, changes, renames or
# removes is in its save folder; the root, the home, the working and temporary folders are
# otherwise as they were.
home=$scratch/home
mkdir -p "$home" "$scratch/window-home" "$scratch/cwd" "$scratch/tmp"
find "$target" -printf '%p %s %m %T@\n' | sort >"$scratch/before"
(cd "$scratch/cwd" && HOME=$home XDG_DATA_HOME=$home/data TMPDIR=$scratch/tmp \
  strace -f -qq -e trace=%file -o "$scratch/calls" "$game" play --headless --levels 1 >"$scratch/out") ||
  fail "the unpacked game did not play a level: $(cat "$scratch/out")"
grep -q "^level 1: " "$scratch/out" || fail "no level played: $(cat "$scratch/out")"
find "$target" -printf '%p %s %m %T@\n' | sort | diff "$scratch/before" - >&2 || fail "the game changed its own files"
writes=$(grep -E '^[0-9]+ +((open|openat|creat)\(.*O_(WRONLY|RDWR|CREAT|TRUNC)|(mkdir|mkdirat|rename|renameat|renameat2|unlink|unlinkat|rmdir|link|linkat|symlink|symlinkat|truncate|chmod|fchmodat|chown|fchownat|lchown|utimensat|mknod|mknodat)\()' "$scratch/calls" || true)
[[ -n "$writes" ]] || fail "no write traced: the trace is empty or unread"
save=$home/data/crossroads
while read -r call; do
  # The paths a call names: the quoted arguments (file descriptors are not paths).
  while read -r path; do
    [[ -z "$path" || "$path" == "$save" || "$path" == "$save"/* || "$path" == "$home/data" || "$path" == /dev/null ]] ||
      fail "wrote outside its save folder: $call"
  done < <(grep -o '"[^"]*"' <<<"$call" | tr -d '"')
done <<<"$writes"
grep -q "\"$target/usr/share/crossroads/content/main.json\"" "$scratch/calls" || fail "the content read is not the package's"
left=$(cd "$home" && find . -mindepth 1 | sort | tr '\n' ' ')
[[ "$left" == "./data ./data/crossroads ./data/crossroads/analytics.jsonl ./data/crossroads/crossroads.lock ./data/crossroads/prefs.json " ]] ||
  fail "the home holds more than the save: $left"
[[ -z "$(ls -A "$scratch/cwd" "$scratch/tmp" | grep -v ':$' | grep -v '^$')" ]] || fail "files left in the working or temporary folder"
# The window draws with the system's DejaVu Sans (fonts-dejavu-core), where a window opens here
# (in a home of its own: the sound's libraries keep files of theirs there).
if (cd "$scratch/cwd" && HOME=$scratch/window-home XDG_DATA_HOME=$scratch/window-home/data SDL_VIDEODRIVER=offscreen \
  strace -f -qq -e trace=openat -o "$scratch/window" "$game" play --window --answers 0,0,0 --fixed-frame --frames 2 \
  >/dev/null 2>&1); then
  grep -q '"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"' "$scratch/window" || fail "the window did not read the system's font"
else
  echo "test-package: no window here; the font's place is not checked"
fi
echo "test-package: $deb ($version): unpacked, $printed, a level played, only its save written"
