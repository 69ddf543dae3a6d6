#!/usr/bin/env bash
# Configures and builds into build/ (the program directory is build/dist/).
# CI=true builds with AddressSanitizer and UndefinedBehaviorSanitizer and
# treats warnings as errors; MIRVO_SANITIZE=1 asks for the sanitizers alone.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${MIRVO_BUILD_DIR:-$top/build}
opts=()
if [[ "${CI:-}" == "true" ]]; then
  opts+=(-DMIRVO_SANITIZE=ON -DMIRVO_WERROR=ON)
elif [[ "${MIRVO_SANITIZE:-0}" == "1" ]]; then
  opts+=(-DMIRVO_SANITIZE=ON)
fi
cmake -S "$top" -B "$build" -G Ninja "${opts[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
