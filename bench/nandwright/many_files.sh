#!/usr/bin/env bash
# Times an application-only update of many tiny files in one folder (10 000 by default) at
# clock speed 100, and the same with half as many: the copy grows with the count, not with its
# square. The 50 ms pause before each entry (platform time) is part of both figures.
#   bench/nandwright/many_files.sh [BUILD_DIR] [COUNT]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
count=${2:-10000}
cmake --build "$build" -j"$(nproc)" --target nandwright fwdpack >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() {
  local n=$1 dir=$work/$1
  mkdir -p "$dir/app/DATA" "$dir/device/fs/SD Card" "$dir/device/fs/NAND Flash"
  python3 -c "import sys; [open(f'{sys.argv[1]}/f{i:05d}.txt', 'w').write(f'x{i}\n') for i in range(int(sys.argv[2]))]" \
    "$dir/app/DATA" "$n"
  "$build/bin/fwdpack" create "$dir/device/fs/SD Card/KXMT50FWDATA.FWD" --app "$dir/app" >/dev/null
  local start end
  start=$(date +%s.%N)
  "$build/bin/nandwright" --display headless --device "$dir/device" --speed 100 --log "$dir/run.log"
  end=$(date +%s.%N)
  grep -q "Exit : Thread Func" "$dir/run.log" || { echo "update of $n files failed" >&2; exit 1; }
  printf '%6d files: %6.1f s\n' "$n" "$(echo "$end - $start" | bc)"
}
run $((count / 2))
run "$count"
