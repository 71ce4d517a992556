#!/usr/bin/env bash
# The installed tree: `cmake --install` of a build into a scratch prefix, then moved whole
# elsewhere, plays from its own content and font (no path of the build is built in); its desktop
# entry and metainfo pass the freedesktop validators, its icons are the sizes their folders
# name, and its metainfo's newest release is the version the program prints.
# Usage: tests/install/install_test.sh BUILD_DIR
set -euo pipefail

build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "install_test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$scratch/installed/usr" >/dev/null
mv "$scratch/installed" "$scratch/moved"
usr=$scratch/moved/usr
game=$usr/bin/crossroads
id=org.crossroads.Crossroads

desktop-file-validate "$usr/share/applications/$id.desktop" || fail "the desktop entry is not valid"
grep -qx "Exec=crossroads --window" "$usr/share/applications/$id.desktop" || fail "the desktop entry does not start the window"
grep -qx "Icon=$id" "$usr/share/applications/$id.desktop" || fail "the desktop entry names another icon"
if ! report=$(appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" 2>&1); then
  echo "$report" >&2
  fail "the metainfo is not valid"
fi
icons=0
for png in "$usr"/share/icons/hicolor/*/apps/"$id".png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  file "$png" | grep -q "PNG image data, ${size%x*} x ${size#*x}," || fail "$png is not a ${size} PNG"
  icons=$((icons + 1))
done
[[ -f "$usr/share/icons/hicolor/48x48/apps/$id.png" ]] || fail "no 48x48 icon (the size every desktop looks for)"

version=$("$game" --version)
[[ "$version" =~ ^crossroads\ ([0-9]+\.[0-9]+\.[0-9]+)(\ \(commit\ [0-9a-f]{7,}\))?$ ]] ||
  fail "--version printed '$version'"
grep -q "<release version=\"${BASH_REMATCH[1]}\"" "$usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metainfo has no release ${BASH_REMATCH[1]} (the project's version)"

# A level from a scratch home, started in a folder with nothing in it: the save lands in
# XDG_DATA_HOME, the content comes from the moved tree.
mkdir -p "$scratch/home" "$scratch/cwd"
(cd "$scratch/cwd" && HOME=$scratch/home XDG_DATA_HOME=$scratch/home/data "$game" play --headless --levels 1 >/dev/null) ||
  fail "the moved tree does not play"
[[ -f "$scratch/home/data/crossroads/prefs.json" ]] || fail "no save in XDG_DATA_HOME"
# Its content is its own: with the moved copy broken it fails, naming that copy.
mv "$usr/share/crossroads/content/main.json" "$scratch/main.json"
if out=$("$game" play --headless --levels 1 --save-dir "$scratch/save" 2>&1); then
  fail "the moved tree played without its content: another copy was used"
fi
[[ "$out" == *"$usr/share/crossroads/content"* ]] || fail "the error names another content folder: $out"
mv "$scratch/main.json" "$usr/share/crossroads/content/main.json"

# So is its font, where a window can be opened (SDL's offscreen driver on Mesa).
window=(env SDL_VIDEODRIVER=offscreen "$game" play --window --save-dir "$scratch/save" --answers 0,0,0 --fixed-frame --frames 2)
if "${window[@]}" >/dev/null 2>&1; then
  echo "not a font" >"$usr/share/crossroads/fonts/DejaVuSans.ttf"
  if out=$("${window[@]}" 2>&1); then fail "the window opened without its font"; fi
  [[ "$out" == *"$usr/share/crossroads/fonts/DejaVuSans.ttf"* ]] || fail "the window read another font: $out"
else
  echo "install_test: no window here; the font's place is not checked"
fi
echo "install_test: $icons icons, $version, played from $usr"
