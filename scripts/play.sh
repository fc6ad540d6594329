#!/usr/bin/env bash
# Sets up the machine, builds, and starts the game. Extra arguments go to the game.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"
exec "${VELMORA_BUILD_DIR:-$ROOT/build}/app/velmora" "$@"
