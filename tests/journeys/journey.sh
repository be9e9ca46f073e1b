# End-to-end journeys: the real KovaStudio.exe, started from a copy of the base folder the build
# lays out, driven by posted menu commands and keys; its questions (message boxes, menus, file
# dialogs) answered through the UI seam's script (KOVA_UI_SCRIPT), each one logged (KOVA_UI_LOG).
# Sourced by a journey script:  journey_setup BASE_FOLDER WORK_FOLDER POSTER
set -euo pipefail

journey_setup() {
  j_base_src=$1
  j_work=$2
  j_poster=$3
  [ -n "${DISPLAY:-}" ] || { echo "no DISPLAY"; exit 1; }
  [ -x "$j_base_src/KovaStudio.exe" ] || { echo "no KovaStudio.exe in $j_base_src"; exit 1; }
  rm -rf "$j_work"
  mkdir -p "$j_work"
  cp -r "$j_base_src" "$j_work/base"
  j_base=$j_work/base
  j_script=$j_work/answers.txt
  j_log=$j_work/ui.log
  : >"$j_script"
  : >"$j_log"
  j_pid=""
  j_shots=0
  trap journey_cleanup EXIT
  # A prefix of its own, as on a user's first start: settings other tests left would move buttons.
  export KOVA_WINEPREFIX=$j_work/prefix WINEPREFIX=$j_work/prefix
  journey_wine wineboot -i >/dev/null 2>&1
  wineserver -w
  # Without a window manager a maximised window is not drawn larger: a normal window of a known size.
  local key='HKCU\Software\KOVASequencer\Windows' v
  for v in MainShow:1 MainLeft:0 MainTop:0 MainWidth:1200 MainHeight:760; do
    journey_wine reg add "$key" /v "${v%%:*}" /t REG_DWORD /d "${v##*:}" /f >/dev/null
  done
}

journey_cleanup() {
  if [ -n "${j_pid:-}" ] && kill -0 "$j_pid" 2>/dev/null; then
    kill "$j_pid" 2>/dev/null || true
  fi
  if [ -n "${j_rec:-}" ]; then kill "$j_rec" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$j_work/prefix"
}

# A Windows program of the journey's own (reg, the poster) under wine. Wine on a busy machine now
# and then ends a process before its program runs: such a start is told and made once more. A
# program's own failure codes are given back as they are.
journey_wine() {
  local rc try
  for try in 1 2 3; do
    rc=0
    WINEDEBUG=-all /usr/lib/wine/wine64 "$@" || rc=$?
    journey_wine_ran "$1" "$rc" && return "$rc"
    echo "journey: wine did not run $1 (code $rc, try $try)" >&2
    sleep 0.5
  done
  return "$rc"
}

# Whether code RC is one the program NAME gives itself (the poster: 0, 2 hung, 3 no window).
journey_wine_ran() {
  case $1 in
  reg | wineboot) [ "$2" = 0 ] ;;
  *) [ "$2" = 0 ] || [ "$2" = 2 ] || [ "$2" = 3 ] ;;
  esac
}

# The Windows form of a path of this machine.
journey_winpath() { echo "Z:$1" | tr / '\\'; }

journey_fail() {
  echo "JOURNEY FAILED: $*"
  echo "--- questions the program asked:"
  cat "$j_log"
  echo "--- what the program printed last:"
  tail -n 25 "$j_work/program.out" 2>/dev/null || true
  exit 1
}

journey_main_window() {
  xdotool search --onlyvisible --name '^KovaStudio' 2>/dev/null | head -n1 || true
}

# Starts the program as scripts/start.sh does, headless: every question goes through the script.
journey_start() {
  local before
  before=$(stat -c %s "$j_work/program.out" 2>/dev/null || echo 0)
  journey_launch
  if [ -z "$j_win" ] && [ "$(stat -c %s "$j_work/program.out" 2>/dev/null || echo 0)" = "$before" ]; then
    # Ended before it printed a word: wine did not start it. Told, and started once more.
    echo "journey: the program ended before it ran (code $j_rc); once more" >&2
    journey_launch
  fi
  [ -n "$j_win" ] || journey_fail "the program ended while starting (code $j_rc)"
  journey_alive "start"
}

journey_launch() {
  KOVA_HEADLESS_UI=1 KOVA_UI_SCRIPT=$(journey_winpath "$j_script") KOVA_UI_LOG=$(journey_winpath "$j_log") \
    "$(dirname "${BASH_SOURCE[0]}")/../../scripts/start.sh" "$j_base" >>"$j_work/program.out" 2>&1 &
  j_pid=$!
  j_win=""
  j_rc=""
  for _ in $(seq 600); do
    j_win=$(journey_main_window)
    [ -n "$j_win" ] && return 0
    if ! kill -0 "$j_pid" 2>/dev/null; then
      j_rc=0
      wait "$j_pid" 2>/dev/null || j_rc=$?
      j_pid=""
      return 0
    fi
    sleep 0.05
  done
  journey_fail "the main window did not appear"
}

# The program still runs and its window answers.
journey_alive() {
  kill -0 "$j_pid" 2>/dev/null || journey_fail "$1: the program is gone (crash)"
  local rc=0
  journey_wine "$j_poster" ping || rc=$?
  if [ "$rc" = 3 ] && kill -0 "$j_pid" 2>/dev/null; then
    # The program runs but the poster found no window: asked once more before it counts.
    sleep 1
    rc=0
    journey_wine "$j_poster" ping || rc=$?
  fi
  [ "$rc" = 3 ] && journey_fail "$1: the main window is gone$(kill -0 "$j_pid" 2>/dev/null || echo ' and the program ended') (crash?)"
  [ "$rc" = 0 ] || journey_fail "$1: the main window does not answer (hang, code $rc)"
}

# Adds an answer line ("open PATH", "save PATH", "box ID", "menu ID", "dialog ID").
journey_answer() { printf '%s\n' "$*" >>"$j_script"; }

# Posts a menu command to the main window and waits until the program has dealt with it.
journey_command() {
  journey_wine "$j_poster" command "$1" || journey_fail "command $1 could not be posted"
  journey_alive "command $1"
}

# A left click at a point of the main window (its own pixels, as the screenshots show them).
journey_click() {
  sleep 0.2 # the program settles after the last step
  xdotool mousemove --window "$j_win" "$1" "$2" click 1
  journey_alive "click at $1,$2"
}

# A left click posted at client X,Y of the program's window whose title starts with TITLE.
journey_click_in() {
  local rc=1
  for _ in $(seq 100); do
    rc=0
    journey_wine "$j_poster" click "$1" "$2" "$3" || rc=$?
    [ "$rc" = 0 ] && break
    sleep 0.05
  done
  [ "$rc" = 0 ] || journey_fail "no window \"$1\" to click"
  journey_alive "click in $1 at $2,$3"
}

# Waits until every answer of the script has been taken.
journey_answers_taken() {
  for _ in $(seq 200); do
    [ -s "$j_script" ] || return 0
    sleep 0.05
  done
  journey_fail "$1: the program did not ask what the script answers: $(cat "$j_script")"
}

# The number of questions asked so far.
journey_questions() { grep -c '^ui: ' "$j_log" || true; }

# A capture of the main window in the build folder: NAME.png (numbered in journey order). Another
# window may be named: "root" is the screen as the user sees it, tool windows over the main window
# included (a capture of one window shows another top-level window over it as a black hole).
journey_screenshot() {
  j_shots=$((j_shots + 1))
  local out
  out=$j_work/../$(printf '%s-%02d-%s.png' "$(basename "$j_work")" "$j_shots" "$1")
  timeout 30 import -window "${2:-$j_win}" "$out" 2>/dev/null || journey_fail "no screenshot $out"
  echo "screenshot $out"
}

# Closes the program as its close box does; it must end by itself.
journey_close() {
  local t0
  t0=$(date +%s.%N)
  journey_wine "$j_poster" || true
  # Under Xvfb, with no window manager, wine waits 2 s for each visible window it closes to be
  # withdrawn: with editors and tool windows open the program takes some 10 s to end.
  for _ in $(seq 600); do
    if ! kill -0 "$j_pid" 2>/dev/null; then
      wait "$j_pid" 2>/dev/null || true
      j_pid=""
      echo "closed in $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
      return 0
    fi
    sleep 0.05
  done
  journey_fail "the program did not end when asked to close"
}

# The program's visible window whose title starts with TITLE, waited for up to 10 s; empty when none.
journey_window() {
  local w=""
  for _ in $(seq 200); do
    w=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n1 || true)
    [ -n "$w" ] && break
    sleep 0.05
  done
  echo "$w"
}

# Records SECONDS of what reaches the null sink (its monitor) to OUT: raw 16-bit stereo, 44100 Hz.
journey_record() {
  timeout $(($1 + 20)) parec -d @DEFAULT_MONITOR@ --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 2>/dev/null |
    head -c $(($1 * 44100 * 4)) >"$2" || true
  [ "$(stat -c %s "$2")" = $(($1 * 44100 * 4)) ] || journey_fail "the null sink's monitor could not be recorded"
}

# Ends the program as a crash does: killed, nothing of its own runs on the way out.
journey_kill() {
  kill -KILL "$j_pid" 2>/dev/null || journey_fail "no program to kill"
  wait "$j_pid" 2>/dev/null || true
  j_pid=""
}

# Settings of a user who has started the program before: no first-run tutorial, no demo playing.
journey_returning_user() {
  journey_wine reg add 'HKCU\Software\KOVASequencer\Settings' /v Init /t REG_DWORD /d 1 /f >/dev/null
}

# A click at X,Y of the main window that opens a popup, whose questions the ANSWERS take (the
# first a "menu ID" line). A click the busy program let pass is given again.
journey_popup() {
  local x=$1 y=$2
  shift 2
  local a
  for a in "$@"; do journey_answer "$a"; done
  for _ in 1 2 3; do
    journey_click "$x" "$y"
    for _ in $(seq 60); do
      grep -qxF "$1" "$j_script" || break
      sleep 0.05
    done
    grep -qxF "$1" "$j_script" || break
  done
  journey_answers_taken "popup at $x,$y"
}

# A left click at a point of the window whose title starts with TITLE (its own pixels, as its
# screenshots show them).
journey_click_window() {
  local w
  w=$(journey_window "$1")
  [ -n "$w" ] || journey_fail "no window \"$1\" to click"
  sleep 0.2
  xdotool mousemove --window "$w" "$2" "$3" click 1
  journey_alive "click in $1 at $2,$3"
}

# A capture of the window whose title starts with TITLE in the build folder.
journey_screenshot_window() {
  local found
  found=$(journey_window "$1")
  [ -n "$found" ] || journey_fail "no window \"$1\" to photograph"
  j_shots=$((j_shots + 1))
  local out
  out=$j_work/../$(printf '%s-%02d-%s.png' "$(basename "$j_work")" "$j_shots" "$2")
  sleep 0.3 # the window draws itself
  timeout 30 import -window "$found" "$out" 2>/dev/null || journey_fail "no screenshot $out"
  echo "screenshot $out"
}

# Records the null sink's monitor (s16le, 44100 Hz, stereo) into FILE until journey_record_stop.
journey_record_start() {
  pactl info >/dev/null 2>&1 || journey_fail "no PulseAudio server"
  parec -d "$(pactl get-default-sink).monitor" --format=s16le --rate=44100 --channels=2 --latency-msec=20 \
    >"$1" &
  j_rec=$!
  sleep 0.3
}

journey_record_stop() {
  sleep 0.3
  kill "$j_rec" 2>/dev/null || true
  wait "$j_rec" 2>/dev/null || true
  j_rec=""
}
