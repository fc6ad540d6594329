#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"
cd "${VELMORA_BUILD_DIR:-$ROOT/build}"
ctest --output-on-failure -j "${VELMORA_JOBS:-$(nproc)}"
