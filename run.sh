#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program. Works from any folder.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$ROOT/scripts/setup.sh"
"$ROOT/scripts/build.sh"
cd "$ROOT/build/app"
if [ -x ./VideoConverter ]; then
  exec ./VideoConverter
fi
echo "Built into $ROOT/build/app; the window program is not part of this build yet."
