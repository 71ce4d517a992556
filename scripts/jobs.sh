# Sourced by the scripts that build: how many compiler jobs this machine can take. A compiler
# job on this code needs up to about 0.6 GB, so the jobs are the cores or what the available
# memory holds at 0.7 GB a job, whichever is fewer, and at least 1; a small machine with many
# cores would otherwise run out of memory. CROSSROADS_JOBS=N chooses N instead.

# Prints the number of jobs; says on stderr how it was chosen and how to choose another.
crossroads_jobs() {
  if [[ -n "${CROSSROADS_JOBS:-}" ]]; then
    if ! [[ "$CROSSROADS_JOBS" =~ ^[1-9][0-9]*$ ]]; then
      echo "crossroads: CROSSROADS_JOBS must be a whole number of 1 or more, not \"$CROSSROADS_JOBS\"" >&2
      return 2
    fi
    echo "build: $CROSSROADS_JOBS jobs (CROSSROADS_JOBS)" >&2
    echo "$CROSSROADS_JOBS"
    return 0
  fi
  local cores available_kb jobs memory=""
  cores=$(nproc 2>/dev/null || echo 1)
  available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)
  jobs=$cores
  if [[ "$available_kb" =~ ^[0-9]+$ ]]; then
    # 0.7 GB = 734003 kB.
    local by_memory=$((available_kb / 734003))
    if ((by_memory < jobs)); then jobs=$by_memory; fi
    memory=", $(awk -v kb="$available_kb" 'BEGIN { printf "%.1f", kb / 1048576 }') GB of memory available"
  fi
  if ((jobs < 1)); then jobs=1; fi
  echo "build: $jobs jobs ($cores cores$memory; CROSSROADS_JOBS=N to choose)" >&2
  echo "$jobs"
}
