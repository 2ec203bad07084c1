#!/usr/bin/env bash
# The power-cut sweep on the demo's package: the first update (a fresh flash) and the second
# one (the slot flip), a cut during every flash operation, and a program and an erase failure
# at every block the update writes; then repeated cuts (a cut during the recovery) and the
# worst flash (bad blocks, a failing block during the recovery, weak bits in the old slot);
# and the file cuts of a full update with many application files.
# Reports and pictures go to OUT (default demo-out/sweep).
# Prints the wall time and the CPU seconds of each sweep, per run, and the whole time as a
# ratio to the goal (20 minutes with 15 jobs).
#   bench/cutsweep/run.sh [BUILD_DIR] [OUT]    STRIDE=N, BLOCK_STRIDE=N (default 1: all), JOBS=N (default 15),
#   REPEAT_STRIDE=N, RECOVERY_STRIDE=N, MARKER_STRIDE=N (default 1), WORST_STRIDE=N, FILE_STRIDE=N (default 1)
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
# Repeated cuts: every cut in the marker and checksum records, and every REPEAT_STRIDE-th
# cut elsewhere, each recovery cut again at every RECOVERY_STRIDE-th of its operations.
repeat_stride=${REPEAT_STRIDE:-1000}
recovery_stride=${RECOVERY_STRIDE:-4000}
for prior in 0 1; do
  name=$([ "$prior" = 0 ] && echo first-update || echo second-update)
  marker=$(python3 -c "import json,sys; print(next(p['first_op'] for p in json.load(open(sys.argv[1]))['phases'] if p['name'] == 'marker'))" "$out/$name.json")
  for part in "marker --from $marker --stride ${MARKER_STRIDE:-1}" "strided --stride $repeat_stride"; do
    set -- $part
    echo "== $name, repeated cuts ($1): a second cut at every ${recovery_stride}. operation of each recovery"
    timed "$build/bin/cutsweep" "$out/KXMT50FWDATA.FWD" --prior-updates "$prior" "${@:2}" --recovery-cuts "$recovery_stride" \
      -j "$jobs" --json "$out/$name-repeated-$1.json"
    python3 - "$out/$name-repeated-$1.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1])); p = r['repeated_cuts']
print(f"  {r['cuts']['points']} first cuts: {r['cuts']['outcomes']}; {p['pairs']} pairs, {p['complete']} end in a complete update, {p['targeted_only_verified_slot']} wrote the only verified slot")
PY
  done
done

# The worst flash: factory bad blocks in every region with a spare block and a block of each
# slot failing to program during the recovery; an old slot with a correctable and an
# uncorrectable sector. A cut at every WORST_STRIDE-th operation, a failure at every block.
worst_stride=${WORST_STRIDE:-10}
printf 'bad 20 40 256 272 300\n' > "$out/bad-blocks.faults"
printf 'program_fail 60 320\n' > "$out/recovery.faults"
printf 'flip 2117 100 2\nflip 2121 100 2\nflip 2121 200 6\n' > "$out/ecc.faults"
for run in "bad-blocks-first 0 bad-blocks.faults --recovery-faults $out/recovery.faults" \
           "bad-blocks-second 1 bad-blocks.faults --recovery-faults $out/recovery.faults" \
           "ecc-second 1 ecc.faults"; do
  set -- $run
  echo "== worst flash $1: a cut during every ${worst_stride}. operation"
  timed "$build/bin/cutsweep" "$out/KXMT50FWDATA.FWD" --prior-updates "$2" --faults "$out/$3" "${@:4}" --stride "$worst_stride" \
    -j "$jobs" --block-faults --json "$out/worst-$1.json"
  python3 - "$out/worst-$1.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1])); b = r['block_faults']
print(f"  booted before: {r['booted_before']}, writes {r['nk_slot']}; {r['cuts']['points']} cuts: {r['cuts']['outcomes']}")
print(f"  recovery: {r['recovery']['complete']}/{r['recovery']['updates']} complete, {r['recovery']['targeted_only_verified_slot']} on the only verified slot")
print(f"  block faults: {b['runs']} runs, {b['reported_success']} reported success, {b['success_with_wrong_region']} of them with a wrong region")
PY
done
# The application copy: a cut before every FILE_STRIDE-th file operation of a full second
# update whose package carries 302 application files in 65 folders.
file_stride=${FILE_STRIDE:-1}
python3 "$here/scripts/make_sample_images.py" "$out/images/os-files" "$out/images/app-files" --nk-size 1048576 \
  --app-files 300 --app-folders 60 >/dev/null
"$build/bin/fwdpack" create "$out/files.fwd" --os "$out/images/os-files" --app "$out/images/app-files" >/dev/null
echo "== file cuts: a cut before every ${file_stride}. file operation of a full update"
timed "$build/bin/cutsweep" "$out/files.fwd" --prior-updates 1 --file-cuts --stride "$file_stride" -j "$jobs" \
  --json "$out/file-cuts.json" --png "$out/file-cuts.png"
python3 - "$out/file-cuts.json" "$out/times" <<'PY'
import json, sys
r = json.load(open(sys.argv[1])); m = r['marker']
wall, cpu = map(float, open(sys.argv[2]).read().split("\n")[-2].split())
print(f"  {r['operations']} file operations, {r['files_and_folders']} files and folders; {r['cuts']['points']} cuts: {r['cuts']['outcomes']}")
print(f"  bootable after {r['cuts']['bootable']}; app_upgrade.dat there after {m['present']} of the {m['required']} cuts that need it")
print(f"  recovery: {r['recovery']['complete']}/{r['recovery']['updates']} complete")
print(f"  time: {wall:.0f} s, {cpu:.0f} CPU-s, {cpu / max(r['cuts']['points'], 1):.3f} CPU-s a cut")
PY
python3 - "$out/times" "$goal_s" <<'PY'
import sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
goal = float(sys.argv[2])
wall = sum(r[0] for r in rows[:2]); cpu = sum(r[1] for r in rows[:2])
print(f"== every operation and every block of both updates: {wall:.0f} s ({wall / 60:.1f} min), {cpu:.0f} CPU-s; "
      f"{wall / goal:.2f} of the goal ({goal / 60:.0f} min)")
wall = sum(r[0] for r in rows); cpu = sum(r[1] for r in rows)
print(f"== everything: {wall:.0f} s ({wall / 60:.1f} min), {cpu:.0f} CPU-s")
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
