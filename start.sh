#!/usr/bin/env bash
# Starts the program that is already built: no packages, no build, no root. Works from any folder.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
APP="$ROOT/build/app"
if [ ! -x "$APP/VideoConverter" ]; then
  echo "程序还没有构建: 请先运行一次 $ROOT/run.sh (它会安装所需的软件包并构建程序)。" >&2
  exit 1
fi
# The program reads its catalogue, skin and pictures from its working folder.
cd "$APP"
exec ./VideoConverter "$@"
