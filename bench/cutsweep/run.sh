#!/usr/bin/env bash
# The power-cut sweep on the demo's package: the first update (a fresh flash) and the second
# one (the slot flip), a cut during every flash operation, and a program and an erase failure
# at every block the update writes. Reports and pictures go to OUT (default demo-out/sweep).
# Prints the wall time and the CPU seconds of each sweep, per run, and the whole time as a
# ratio to the goal (20 minutes with 15 jobs).
#   bench/cutsweep/run.sh [BUILD_DIR] [OUT]    STRIDE=N, BLOCK_STRIDE=N (default 1: all), JOBS=N (default 15)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
out=${2:-$here/demo-out/sweep}
stride=${STRIDE:-1}
jobs=${JOBS:-15}
block_stride=${BLOCK_STRIDE:-1}
goal_s=1200
cmake --build "$build" -j6 --target cutsweep fwdpack >/dev/null
mkdir -p "$out"
python3 "$here/scripts/make_sample_images.py" "$out/images/os" "$out/images/app" >/dev/null
"$build/bin/fwdpack" create "$out/KXMT50FWDATA.FWD" --os "$out/images/os" --app "$out/images/app" --version "DEMO 1.0" >/dev/null

# Runs a command; appends "wall_s cpu_s" (the command and its children) to $out/times.
timed() {
  python3 - "$out/times" "$@" <<'PY'
import resource, subprocess, sys, time
start = time.monotonic()
status = subprocess.call(sys.argv[2:])
wall = time.monotonic() - start
ru = resource.getrusage(resource.RUSAGE_CHILDREN)
with open(sys.argv[1], "a") as f:
    f.write(f"{wall:.1f} {ru.ru_utime + ru.ru_stime:.1f}\n")
sys.exit(status)
PY
}
: > "$out/times"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for prior in 0 1; do
  name=$([ "$prior" = 0 ] && echo first-update || echo second-update)
  echo "== $name: a cut during every ${stride}. operation, -j $jobs"
  timed "$build/bin/cutsweep" "$out/KXMT50FWDATA.FWD" --prior-updates "$prior" --stride "$stride" -j "$jobs" \
    --block-faults --block-stride "$block_stride" --json "$out/$name.json" --png "$out/$name.png"
  python3 - "$out/$name.json" "$out/times" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
wall, cpu = map(float, open(sys.argv[2]).read().split("\n")[-2].split())
runs = r['cuts']['points'] + r.get('block_faults', {}).get('runs', 0)
print(f"  operations {r['operations']}, {r['device_ms']:.0f} ms on the device, {r['cuts']['points']} cuts: {r['cuts']['outcomes']}")
print(f"  A/B part: {r['ab_part']['booting']}/{r['ab_part']['cuts']} booting ({r['ab_part']['percent']:.1f} %; {r['ab_part']['note']})")
print(f"  recovery: {r['recovery']['complete']}/{r['recovery']['updates']} complete, {r['recovery']['targeted_only_verified_slot']} on the only verified slot")
for area, e in r['exposure'].items():
    print(f"  exposure {area}: {e['operations']} operations, {e['device_ms']:.1f} ms, {e['damaged_cuts']} cuts left it damaged")
b = r.get('block_faults', {})
if b: print(f"  block faults: {b['runs']} runs, {b['reported_success']} reported success, {b['success_with_wrong_region']} of them with a wrong region")
print(f"  time: {wall:.0f} s, {cpu:.0f} CPU-s, {cpu / max(runs, 1):.3f} CPU-s a run ({runs} runs)")
PY
done
python3 - "$out/times" "$goal_s" <<'PY'
import sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
wall = sum(r[0] for r in rows); cpu = sum(r[1] for r in rows); goal = float(sys.argv[2])
print(f"== total: {wall:.0f} s ({wall / 60:.1f} min), {cpu:.0f} CPU-s; {wall / goal:.2f} of the goal ({goal / 60:.0f} min)")
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
