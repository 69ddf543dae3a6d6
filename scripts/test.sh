#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh"
build=${MIRVO_BUILD_DIR:-$top/build}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
# A test that hangs is stopped after 10 minutes. A test that fails is run
# once more (SANE's test backend can, rarely, hang a scan as it ends); a
# failure that comes back fails the run.
ctest --output-on-failure --parallel "$(nproc)" --timeout 600 --repeat until-pass:2 "$@"
