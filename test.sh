#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. Works from any folder.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"
cd "$ROOT/build"
JOBS="$(nproc 2>/dev/null || echo 2)"
ctest --output-on-failure -j "$JOBS" "$@"
