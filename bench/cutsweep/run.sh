#!/usr/bin/env bash
# The power-cut sweep on the demo's package: the first update (a fresh flash) and the second
# one (the slot flip), a cut after every flash operation, and a program and an erase failure
# at every block the update writes. Reports and pictures go to OUT (default demo-out/sweep).
#   bench/cutsweep/run.sh [BUILD_DIR] [OUT]    STRIDE=N, BLOCK_STRIDE=N (default 1: all), JOBS=N (default 6)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
out=${2:-$here/demo-out/sweep}
stride=${STRIDE:-1}
jobs=${JOBS:-6}
block_stride=${BLOCK_STRIDE:-1}
cmake --build "$build" -j"$jobs" --target cutsweep fwdpack >/dev/null
mkdir -p "$out"
python3 "$here/scripts/make_sample_images.py" "$out/images/os" "$out/images/app" >/dev/null
"$build/bin/fwdpack" create "$out/KXMT50FWDATA.FWD" --os "$out/images/os" --app "$out/images/app" --version "DEMO 1.0" >/dev/null
for prior in 0 1; do
  name=$([ "$prior" = 0 ] && echo first-update || echo second-update)
  echo "== $name: a cut after every ${stride}. operation"
  "$build/bin/cutsweep" "$out/KXMT50FWDATA.FWD" --prior-updates "$prior" --stride "$stride" -j "$jobs" \
    --block-faults --block-stride "$block_stride" --json "$out/$name.json" --png "$out/$name.png"
  python3 - "$out/$name.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
print(f"  operations {r['operations']}, {r['device_ms']:.0f} ms on the device, {r['cuts']['points']} cuts: {r['cuts']['outcomes']}")
print(f"  A/B part: {r['ab_part']['booting']}/{r['ab_part']['cuts']} booting ({r['ab_part']['percent']:.1f} %; {r['ab_part']['note']})")
print(f"  recovery: {r['recovery']['complete']}/{r['recovery']['updates']} complete, {r['recovery']['targeted_only_verified_slot']} on the only verified slot")
for area, e in r['exposure'].items():
    print(f"  exposure {area}: {e['operations']} operations, {e['device_ms']:.1f} ms, {e['damaged_cuts']} cuts left it damaged")
b = r.get('block_faults', {})
if b: print(f"  block faults: {b['runs']} runs, {b['reported_success']} reported success, {b['success_with_wrong_region']} of them with a wrong region")
PY
done
