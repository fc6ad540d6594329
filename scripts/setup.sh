#!/usr/bin/env bash
# Installs every Debian package the build, the game and the tests need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git python3
  libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core libpng-dev
  libpugixml-dev nlohmann-json3-dev
  libsndfile1-dev libsodium-dev libzip-dev libcurl4-openssl-dev
  fluidsynth fluid-soundfont-gm
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  xvfb
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "setup: installing ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
