#!/usr/bin/env bash
# Installs what is missing, builds the Release program with its assets (not the tests: test.sh
# builds those) and runs it with the given arguments.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
CYC_BUILD_TARGETS=stratovane "$top/scripts/build.sh" build Release
exec "$top/build/stratovane" "$@"
