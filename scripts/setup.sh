#!/usr/bin/env bash
# Installs every Debian 12 package the program, its tests, benchmarks, sanitizer and fuzz runs need. Safe to run
# again.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl1-mesa-dev
  libavcodec-dev libavformat-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev libavdevice-dev
  libsdl2-dev libpugixml-dev libgtest-dev libgmock-dev
  ffmpeg fonts-noto-cjk fonts-dejavu-core xvfb xauth x11-apps imagemagick
  xdg-utils ffmpeg-doc qt6-translations-l10n
  clang libclang-rt-14-dev clang-format clang-tidy
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
