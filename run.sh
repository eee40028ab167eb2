#!/usr/bin/env bash
# Installs what is missing, builds the Release program and runs it with the given arguments.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" build Release
exec "$top/build/stratovane" "$@"
