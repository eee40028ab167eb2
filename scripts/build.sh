#!/usr/bin/env bash
# Configures and builds one build folder: build.sh DIR BUILD_TYPE [extra cmake args...]
# CYC_BUILD_TARGETS (space-separated) builds only those targets and what they need; unset, all.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; type=$2; shift 2
jobs=$(nproc 2>/dev/null || echo 2)
targets=()
for t in ${CYC_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake -S "$top" -B "$top/$dir" -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
cmake --build "$top/$dir" -j "$jobs" "${targets[@]}"
