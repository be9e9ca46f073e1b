#!/usr/bin/env bash
# Starts KovaStudio from the base folder as the run command does, twice: the first start (which
# shows the quick-start window on a first run) is closed as its close box closes it, the second is photographed.
# Also prints the time from launch to a painted main window of the second start.
set -euo pipefail
base=$1
out=$2
closer=$3
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY"; exit 1; }
for guide in UserGuideEnglish.pdf UserGuideFrench.pdf; do # what the Help menu opens
  [ -s "$base/$guide" ] || { echo "$guide is missing from the base folder"; exit 1; }
done
start=$(dirname "$0")/../../scripts/start.sh
pid=""
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; wait 2>/dev/null || true' EXIT

find_main() { # the main window's exact title: other tests' windows may begin with "KovaStudio"
  xdotool search --onlyvisible --name '^KovaStudio$' 2>/dev/null | head -n1 || true
}
wait_main() {
  win=""
  for _ in $(seq 300); do
    win=$(find_main)
    [ -n "$win" ] && return 0
    sleep 0.05
  done
  echo "the main window did not appear"; exit 1
}
close_main() {
  WINEDEBUG=-all /usr/lib/wine/wine64 "$closer"
  for _ in $(seq 100); do
    kill -0 $pid 2>/dev/null || { pid=""; return 0; }
    sleep 0.1
  done
  echo "the program did not end when asked to close"; exit 1
}
painted() { # a capture of the window with more than a few colours
  timeout 30 import -window "$1" "$2" 2>/dev/null || return 1
  [ "$(convert "$2" -format %k info:)" -gt 8 ]
}
on_screen() { # the window's place on the screen, with the tool windows over it (a capture of the
  # window alone leaves them as black holes)
  eval "$(xdotool getwindowgeometry --shell "$1")"
  timeout 30 import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$2" 2>/dev/null
}

# Without a window manager a maximised window is not drawn larger: a normal window of a known
# size is shown instead.
key='HKCU\Software\KOVASequencer\Windows'
for v in MainShow:1 MainLeft:0 MainTop:0 MainWidth:1200 MainHeight:760; do
  WINEDEBUG=-all /usr/lib/wine/wine64 reg add "$key" /v "${v%%:*}" /t REG_DWORD /d "${v##*:}" /f >/dev/null
done

"$start" "$base" & pid=$!
wait_main
sleep 2
on_screen "$win" "${out%.png}-first-start.png" || true
close_main "$win"

t0=$(date +%s.%N)
"$start" "$base" & pid=$!
wait_main
for _ in $(seq 200); do painted "$win" "$out" && break; sleep 0.05; done
t1=$(date +%s.%N)
printf 'launch to a painted main window: %.2f s\n' "$(echo "$t1 - $t0" | bc)"
sleep 1
painted "$win" "$out"
echo "screenshot $out: $(identify -format '%wx%h' "$out"), $(convert "$out" -format %k info:) colours"
close_main "$win"
