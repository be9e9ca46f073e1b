#!/usr/bin/env bash
# Installs what building and testing KovaStudio needs on a Debian machine, then the
# Windows builds of the dependencies (scripts/deps.sh). Safe to run again: it only adds what is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(
  build-essential cmake ninja-build ccache git pkg-config clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64
  libz-mingw-w64-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libmad0-dev libpng-dev zlib1g-dev lame sox libsox-fmt-all libcairo2-dev libpango1.0-dev fonts-dejavu-core fonts-liberation
  wine wine64 xvfb x11-apps xdotool imagemagick pulseaudio pulseaudio-utils python3
  dpkg-dev patch ca-certificates
  python3-mido poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi

"$here/deps.sh"
