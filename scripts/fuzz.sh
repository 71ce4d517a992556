#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset: clang 14 with libFuzzer, AddressSanitizer and
# UBSan) and runs each for a fixed time, seeded from content/ and fuzz/corpus/, with the
# regression inputs of fuzz/regressions/ first.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default: 60 s; every target)
# New inputs the fuzzer finds go to build/fuzz/corpus/<target>/, a crashing input to
# build/fuzz/artifacts/ (copy it into fuzz/regressions/<target>/ once it is fixed).
set -euo pipefail

if [[ "${1:-}" == -h || "${1:-}" == --help ]]; then
  sed -n '2,7p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
  exit 0
fi
seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" -lt 1 ]]; then
  echo "fuzz: SECONDS_PER_TARGET must be a whole number of 1 or more (see --help)" >&2
  exit 2
fi
shift || true
targets=("$@")
defaults=(content prefs poses audio looks animators)
[[ ${#targets[@]} -gt 0 ]] || targets=("${defaults[@]}")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/build.sh fuzz
out=build/fuzz
mkdir -p "$out/artifacts"
for target in "${targets[@]}"; do
  case "$target" in
    content) seeds=(content) ;;
    prefs) seeds=(fuzz/corpus/prefs) ;;
    poses) seeds=(content/poses) ;;
    audio) seeds=(content/audio) ;;
    looks) seeds=(content/poses) ;;
    animators) seeds=(content/animators) ;;
    *) echo "fuzz: unknown target $target (${defaults[*]})" >&2; exit 2 ;;
  esac
  corpus="$out/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzz: $target for ${seconds} s"
  # Every regression input must pass before the fuzzing starts.
  "$out/fuzz/${target}_fuzz" -runs=0 "fuzz/regressions/$target" >/dev/null 2>&1 ||
    "$out/fuzz/${target}_fuzz" -runs=0 "fuzz/regressions/$target"
  "$out/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/${target}-" "$corpus" "${seeds[@]}" "fuzz/regressions/$target"
done
