#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test; then builds the tests a second time
# with clang under AddressSanitizer and UndefinedBehaviorSanitizer (in build-sanitize/,
# reusing the content the first build generated) and runs them again.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VELMORA_BUILD_DIR:-$ROOT/build}"
SANITIZE_BUILD="${VELMORA_SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"
JOBS="${VELMORA_JOBS:-$(nproc)}"

"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"
(cd "$BUILD" && ctest --output-on-failure -j "$JOBS")

echo "test: sanitizer build (clang, AddressSanitizer and UndefinedBehaviorSanitizer)"
cmake -S "$ROOT" -B "$SANITIZE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORA_SANITIZE=ON -DVELMORA_BENCHMARKS=OFF -DVELMORA_CONTENT_FROM="$BUILD/content" >/dev/null
cmake --build "$SANITIZE_BUILD" -j "$JOBS"
# Any finding fails its test; leaks are findings too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
(cd "$SANITIZE_BUILD" && ctest --output-on-failure -j "$JOBS")
