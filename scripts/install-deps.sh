#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
# As root it runs apt-get; otherwise it prints the one command to run.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  zlib1g-dev libminizip-dev libfreetype-dev libfontconfig-dev fonts-nanum fonts-dejavu-core
  libpng-dev libsdl2-dev libcli11-dev nlohmann-json3-dev libexpat1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libplplot-dev plplot-driver-cairo
  libssl-dev openssl
  zip unzip libarchive-tools 7zip python3 clang libclang-rt-14-dev xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
