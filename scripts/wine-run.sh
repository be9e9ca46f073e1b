#!/usr/bin/env bash
# Runs a Windows program under wine64 (CTest's cross-compiling emulator). The prefix is
# $KOVA_WINEPREFIX (scripts/test.sh makes a fresh one per run), else a cached one. Wine's own
# chatter is silenced; the program's exit code is passed through.
set -u
prefix=${KOVA_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/kova-wine/prefix}
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}
export KOVA_HEADLESS_UI=${KOVA_HEADLESS_UI:-1}
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    [ -f "$prefix/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1
    /usr/lib/wine/wineserver -w 2>/dev/null || wineserver -w 2>/dev/null || true
  ) 9>"$prefix.lock"
fi

run() {
  "$wine" "$@" > >(tee "$out") \
    2> >(grep -v -E '^(wine: (created|configuration in)|[0-9a-f]{4}:(err|fixme|warn):|Could not find Wine Gecko|Wine cannot find the)' >&2)
  rc=$?
  wait
}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
run "$@"
if [ "$rc" -ne 0 ] && [ ! -s "$out" ]; then
  # Ended before it printed a word: on a busy machine wine now and then fails to start a process.
  echo "wine-run: $(basename "$1") ended before it ran (code $rc); once more" >&2
  run "$@"
fi
exit $rc
