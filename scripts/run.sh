#!/usr/bin/env bash
# Installs what is missing, builds the x86_64 Windows build, lays out its base folder
# (KovaStudio.exe, PluginInstruments/, PluginEffects/, lame_enc.dll) and starts KovaStudio
# under wine64 on your display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh"
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j"$(nproc)" --target kova_base
base=$root/build/win64/KovaStudio
if [ -z "${DISPLAY:-}" ]; then
  echo "KovaStudio is built in $base, but it needs an X display to start: set DISPLAY" \
    "(a desktop session, or for example 'Xvfb :1 & DISPLAY=:1 scripts/run.sh')." >&2
  exit 1
fi
exec "$root/scripts/start.sh" "$base"
