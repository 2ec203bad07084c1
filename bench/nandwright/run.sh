#!/usr/bin/env bash
# Makes a full-size package (NK filling its 18 MiB slot, BOOTLOGO and EMERGENCY of their
# region sizes, MBOOT 256 KiB, about 10 MiB of application data in a few hundred files) and
# times an update of it stage by stage, then a whole update beside its floor (CPU ratio) and
# its memory goal.   bench/nandwright/run.sh [BUILD_DIR] [SPEED]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
speed=${2:-1000}
cmake --build "$build" -j"$(nproc)" --target update_stages_bench full_update_bench fwdpack >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/scripts/make_sample_images.py" "$work/os" "$work/app" --nk-size 18874368 --app-files 400
"$build/bin/fwdpack" create "$work/full.fwd" --os "$work/os" --app "$work/app" --version BENCH
"$build/bench/nandwright/update_stages_bench" "$work/full.fwd" "$speed"
"$build/bench/nandwright/full_update_bench" "$work/full.fwd" "$speed"
