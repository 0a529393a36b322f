#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail
packages=(cmake ninja-build g++ clang clang-format libgtest-dev libgmock-dev libbenchmark-dev libpng-dev
          libsdl2-dev zlib1g-dev libdeflate-dev libosmesa6-dev xorriso python3 pkg-config libmpeg2-4-dev
          libfreetype-dev fonts-dejavu-core xvfb xauth imagemagick
          libtwolame-dev libmpg123-dev libsamplerate0-dev sox espeak-ng libespeak-ng-dev libavcodec-dev liblz4-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
