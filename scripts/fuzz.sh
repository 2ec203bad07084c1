#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan + UBSan and runs each for a bounded time.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (default 60 seconds, every target)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=$here/build-fuzz
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DDEVSW_FUZZ=ON -DDEVSW_SANITIZE=address \
  -DDEVSW_TESTS=OFF -DDEVSW_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(grep -ho 'devsw_add_fuzzer([a-z0-9_]*' "$here"/tests/fuzz/*.cmake | sed 's/.*(//')
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
status=0
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  mkdir -p "$corpus"
  seeds=$here/tests/fuzz/seeds/$t
  echo "== $t: ${seconds}s"
  if ! "$build/tests/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 "$corpus" \
       $( [ -d "$seeds" ] && echo "$seeds" ) 2>"$build/$t.log"; then
    echo "!! $t found a problem; see $build/$t.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units' "$build/$t.log" || true
  fi
done
exit $status
