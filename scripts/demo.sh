#!/usr/bin/env bash
# Builds everything and shows what there is to run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
echo
echo "Built programs and tools (in $build/bin):"
for f in "$build"/bin/*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  echo "  $name"
done
