#!/usr/bin/env bash
# Signed packages, full size (NK filling its 18 MiB slot, application data; about 18 MiB packed):
#  1. the updater's signature check / openssl dgst -sha256 of the same file (CPU, best of 5);
#  2. a full update's host CPU with a keyring and the signed package / the unsigned package
#     without one (full_update_bench, best of RUNS each, alternating).
#   bench/signing/run.sh [BUILD_DIR] [SPEED] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
speed=${2:-1000}
runs=${3:-3}
cmake --build "$build" -j6 --target signature_check_bench full_update_bench fwdpack >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/scripts/make_sample_images.py" "$work/os" "$work/app" --nk-size 18874368 --app-files 400 >/dev/null
# Bytes that do not compress bring the package to about 18 MiB.
head -c 6291456 /dev/urandom > "$work/app/noise.bin"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-384 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" \
  -days 30 -subj "/CN=Bench Root" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/sign.key" -out "$work/sign.pem" \
  -days 30 -subj "/CN=Bench Signer" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
  -addext "basicConstraints=CA:FALSE" -addext "keyUsage=critical,digitalSignature" 2>/dev/null
"$build/bin/fwdpack" create "$work/full.fwd" --os "$work/os" --app "$work/app" --version BENCH >/dev/null
"$build/bin/fwdpack" sign "$work/full.fwd" "$work/signed.fwd" --key "$work/sign.key" --cert "$work/sign.pem" >/dev/null
"$build/bench/signing/signature_check_bench" "$work/signed.fwd" "$work/ca.pem" 5

cpu() { "$build/bench/nandwright/full_update_bench" "$@" | awk '/^  update /{print $2}'; }
best_unsigned=""; best_signed=""
for _ in $(seq "$runs"); do
  u=$(cpu "$work/full.fwd" "$speed"); s=$(cpu "$work/signed.fwd" "$speed" "$work/ca.pem")
  best_unsigned=$(python3 -c "print(min(float(x) for x in '$best_unsigned $u'.split()))")
  best_signed=$(python3 -c "print(min(float(x) for x in '$best_signed $s'.split()))")
done
python3 -c "print('full update: signed with a keyring %.1f ms CPU, unsigned %.1f ms CPU: ratio %.3f x (goal at most 1.1 x), best of $runs each' % ($best_signed, $best_unsigned, $best_signed / $best_unsigned))"
