#!/usr/bin/env bash
# Starts KovaStudio from a base folder under wine64: scripts/start.sh BASE_FOLDER
set -euo pipefail
base=${1:?usage: start.sh BASE_FOLDER}
export WINEPREFIX=${KOVA_WINEPREFIX:-${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/kova-wine/user}}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}
# Wine's sound driver keeps some 25 ms at the PulseAudio server: a stall of the wine process that
# long (a screen capture, a busy machine) is heard as a gap although the program's own five
# buffers are full. A deeper buffer at the server rides such stalls out.
export PULSE_LATENCY_MSEC=${PULSE_LATENCY_MSEC:-80}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  wineserver -w
fi
cd "$base"
exec /usr/lib/wine/wine64 ./KovaStudio.exe
