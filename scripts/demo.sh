#!/usr/bin/env bash
# The main job, start to end: build; make sample OS images and application data; pack them
# with fwdpack; update a fresh simulated device with nandwright (first without the SD card,
# which is then inserted); show the flash with nandimg; update again so that the OS slot
# flips from "1st" to "2nd"; sweep power cuts over that second update (cutsweep). Pictures and
# logs go to demo-out/.
#   DEMO_SPEED=N   platform clock speed (default 5)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
out=$here/demo-out
speed=${DEMO_SPEED:-5}

bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target nandwright fwdpack nandimg cutsweep
bin=$build/bin

rm -rf "$out"
mkdir -p "$out"
echo "== sample images and application data"
python3 "$here/scripts/make_sample_images.py" "$out/images/os" "$out/images/app"
"$bin/fwdpack" create "$out/KXMT50FWDATA.FWD" --os "$out/images/os" --app "$out/images/app" --version "DEMO 1.0"
"$bin/fwdpack" verify "$out/KXMT50FWDATA.FWD"


# The card starts out of the slot: its contents wait in the profile's sdcard/ folder.
device=$out/device
mkdir -p "$device/sdcard"
cp "$out/KXMT50FWDATA.FWD" "$device/sdcard/"
cat >"$out/first-update.script" <<SCRIPT
until "CCeUnzipDialog::OnInitDialog"
wait 800
shot $out/1-notice.png
wait 3000
shot $out/2-sdcard-wait.png
sdcard insert
until "MBOOTUpdate" 60000
wait 300
shot $out/3-progress.png
SCRIPT

# The launcher opens a real window when a display answers, else it runs headless.
echo "== first update (speed $speed)"
"$bin/nandwright" --device "$device" --speed "$speed" \
  --input "$out/first-update.script" --log "$out/first-update.log" --shot "$out/4-closing.png"
grep -m1 '^\[host\] nandwright on device' "$out/first-update.log" || true
tail -n 3 "$out/first-update.log"
echo
"$bin/nandimg" info "$device/nand.img"
"$bin/nandimg" map "$device/nand.img" -o "$out/flash-after-first.png"

echo
echo "== second update: the OS image goes to the other slot"
"$bin/nandwright" --device "$device" --speed "$speed" --log "$out/second-update.log"
tail -n 1 "$out/second-update.log"
echo
"$bin/nandimg" info "$device/nand.img"
"$bin/nandimg" map "$device/nand.img" -o "$out/flash-after-second.png"

echo
echo "== power cuts: the second update cut after every 1500th flash operation, each checked"
echo "   with the boot model and a recovery update (bench/cutsweep/run.sh cuts after every one)"
"$bin/cutsweep" "$out/KXMT50FWDATA.FWD" --prior-updates 1 --stride 1500 -j "$(( $(nproc) > 6 ? 6 : $(nproc) ))" \
  --json "$out/sweep-second-update.json" --png "$out/sweep-second-update.png"

echo
echo "Pictures in $out:"
( cd "$out" && ls -1 ./*.png )
echo "Logs: $out/first-update.log, $out/second-update.log; device profile: $device"
