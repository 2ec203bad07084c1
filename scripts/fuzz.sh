#!/usr/bin/env bash
# Builds the fuzz targets (clang; all project code with coverage, ASan and UBSan) and runs
# them in parallel, each for a given time, then prints one line per target: executions,
# coverage (cov) and features (ft) as libFuzzer reports them, and findings.
#
#   scripts/fuzz.sh [--jobs N] [--runs N] [--keep-going] [--no-build] SECONDS [TARGET...]
#   scripts/fuzz.sh --summary [TARGET...]   (the lines of the last run, without running)
#
# --jobs N      fuzzers at a time (default 8; the machine is shared)
# --runs N      stop a target after N executions as well (default: time only)
# --keep-going  keep fuzzing after a finding (libFuzzer fork mode) instead of stopping at it
# A finding is a crash, a sanitizer report, a leak, more than 1 s or more than 512 MiB on one
# input. Corpora, logs and findings go to build-fuzz/run/<target>/; a finding's input is
# build-fuzz/run/<target>/findings/<kind>-<hash> (FUZZ_RUN_DIR moves run/). Keep it as a seed in
# tests/fuzz/seeds/<target>/ once fixed: the normal test run replays every seed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=8 runs="" keep_going=0 build_it=1 summary_only=0
while [ $# -gt 0 ]; do
  case $1 in
    --jobs) jobs=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --keep-going) keep_going=1; shift ;;
    --no-build) build_it=0; shift ;;
    --summary) summary_only=1; build_it=0; shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
if [ $summary_only -eq 1 ]; then
  set -- 0 "$@"
elif [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh [--jobs N] [--runs N] [--keep-going] [--no-build] SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
build=${FUZZ_BUILD_DIR:-$here/build-fuzz}
rundir=${FUZZ_RUN_DIR:-$build/run}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(grep -hoE 'devsw_add_fuzzer\([a-z0-9_]+' "$here"/tests/fuzz/*.cmake | sed 's/.*(//' | sort -u)
fi
if [ $build_it -eq 1 ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DDEVSW_FUZZ=ON -DDEVSW_TESTS=OFF -DDEVSW_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"${BUILD_JOBS:-6}" --target "${targets[@]}" >/dev/null
fi

# Leaks inside third-party libraries are suppressed as in the sanitizer test runs.
export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# A 64 MiB quarantine (of freed blocks, for use-after-free) instead of 256 keeps a target well
# under half the RSS limit, and libFuzzer does not purge the allocator every second: a purge
# hands the freed pages back, and every input then faults them in again (each fault a TLB
# flush on every core the target's threads ran on).
export ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

run_one() {
  local t=$1 dir=$rundir/$1
  mkdir -p "$dir/corpus" "$dir/findings"
  local args=(-max_total_time="$seconds" -timeout=1 -rss_limit_mb=512 -malloc_limit_mb=512
              -purge_allocator_interval=-1 -print_final_stats=1 -artifact_prefix="$dir/findings/")
  [ -n "$runs" ] && args+=(-runs="$runs")
  [ -f "$here/tests/fuzz/dictionaries/$t.dict" ] && args+=(-dict="$here/tests/fuzz/dictionaries/$t.dict")
  [ $keep_going -eq 1 ] && args+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  local seeds=()
  [ -d "$here/tests/fuzz/seeds/$t" ] && seeds=("$here/tests/fuzz/seeds/$t")
  (cd "$dir" && "$build/tests/fuzz/$t" "${args[@]}" corpus "${seeds[@]}" >"$dir/fuzz.log" 2>&1) || true
}

summary() {
  local t=$1 log=$rundir/$1/fuzz.log execs cov ft findings
  # The final stats of a plain run, or the last progress line (fork mode reports no total).
  execs=$( { grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$';
             grep -oE '^#[0-9]+' "$log" | tr -d '#'; } | sort -n | tail -1 || true)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || true)
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || true)
  findings=$(find "$rundir/$t/findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' -o -name 'slow-unit-*' \) 2>/dev/null | grep -vc 'slow-unit-' || true)
  printf '%-18s execs %10s  cov %6s  ft %7s  findings %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$findings"
}

for t in "${targets[@]}"; do
  [ $summary_only -eq 1 ] && break
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$t" &
done
wait
status=0
for t in "${targets[@]}"; do
  line=$(summary "$t")
  echo "$line"
  [[ $line =~ findings\ 0$ ]] || status=1
done
exit $status
