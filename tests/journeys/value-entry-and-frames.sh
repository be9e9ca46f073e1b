#!/usr/bin/env bash
# Typed values and a remembered editor frame, with real mouse and keys.
# A double click on TEMPO's handle and a right click on its value text open the value-entry window:
# the tempo typed there is the tempo saved. MASTER LEVEL takes the decibels it shows, a strip's PAN
# a typed value. KovaSampler's editor frame, moved by the window system and closed with the strip's
# EDIT key, opens where it was left; moved again and left open when the program ends, it opens
# there after the restart.
#   value-entry-and-frames.sh BASE_FOLDER WORK_FOLDER POSTER
source "$(dirname "$0")/journey.sh"
journey_setup "$1" "$2" "$3"
rm -f "$2"-[0-9]*.png
journey_returning_user
for v in MainWidth:1270 MainHeight:900; do
  journey_wine reg add 'HKCU\Software\KOVASequencer\Windows' /v "${v%%:*}" /t REG_DWORD /d "${v##*:}" /f >/dev/null
done

readonly NEW=32946 SAVE_AS=32932 INSTRUMENT="525 91"
# What the user sees, in window pixels (the screenshots' own).
readonly TEMPO_HANDLE="346 92" TEMPO_TEXT="437 83" MASTER_TEXT="1210 55"
strip_y() { echo $((131 + 117 * $1)); } # the strip's button row
pan_knob() { echo "1037 $(($(strip_y 0) + 49))"; }

wait_window() {
  local w
  w=$(journey_window "$1")
  [ -n "$w" ] || journey_fail "no window \"$1\""
  echo "$w"
}
gone() { # title: waits until no window of that title shows
  for _ in $(seq 100); do
    [ -z "$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n1)" ] && return 0
    sleep 0.05
  done
  journey_fail "the window \"$1\" did not close"
}
click_at() { # window x y [button]
  xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
  sleep 0.15
  journey_alive "click at $2,$3"
}
double_click_at() { # window x y
  xdotool mousemove --window "$1" "$2" "$3" click --repeat 2 --delay 90 1
  sleep 0.15
}
song_value() { grep -a -m1 "^$1;" "$2" | cut -d';' -f2; }

# The value-entry window opened by GESTURE (a command of this script) on the control named TITLE
# gets TEXT typed, as a user types it, and Enter.
enter_value() { # title text gesture...
  local title=$1 text=$2 d
  shift 2
  journey_answer "dialog show"
  "$@"
  d=$(wait_window "$title")
  sleep 0.3
  xdotool windowfocus --sync "$d" 2>/dev/null || true
  xdotool key --clearmodifiers End
  for _ in $(seq 12); do xdotool key BackSpace; done
  xdotool type --delay 40 -- "$text"
  xdotool key Return
  gone "$title"
  journey_alive "value $text typed into $title"
}
save_song() { # file
  journey_answer "save $(journey_winpath "$1")"
  journey_command $SAVE_AS
  journey_answers_taken "save $1"
  [ -s "$1" ] || journey_fail "the song was not saved to $1"
}

journey_start
journey_command $NEW
journey_answer "menu KovaSampler"
click_at "$j_win" $INSTRUMENT
journey_answers_taken "KovaSampler from the INSTRUMENT menu"
sleep 0.5
journey_screenshot console

# ---- TEMPO: a double click on the handle, then a right click on the value text.
enter_value TEMPO 133 double_click_at "$j_win" $TEMPO_HANDLE
save_song "$j_work/tempo-double.prg"
[ "$(song_value TEMPO "$j_work/tempo-double.prg")" = 133.000000 ] ||
  journey_fail "a double click on TEMPO and 133 typed saved the tempo $(song_value TEMPO "$j_work/tempo-double.prg")"
journey_screenshot tempo-133
enter_value TEMPO 97.5 click_at "$j_win" $TEMPO_TEXT 3
save_song "$j_work/tempo-right.prg"
[ "$(song_value TEMPO "$j_work/tempo-right.prg")" = 97.500000 ] ||
  journey_fail "a right click on TEMPO's value and 97.5 typed saved the tempo $(song_value TEMPO "$j_work/tempo-right.prg")"

# ---- MASTER LEVEL in decibels, as its readout shows it: -6 dB is level 95 of 127.
enter_value "MASTER LEVEL" "-6 dB" click_at "$j_win" $MASTER_TEXT 3
# ---- a strip's PAN, half left.
enter_value PAN -0.5 double_click_at "$j_win" $(pan_knob)
save_song "$j_work/typed.prg"
[ "$(song_value MASTER_LEVEL "$j_work/typed.prg")" = 95.000000 ] ||
  journey_fail "-6 dB typed into MASTER LEVEL saved the level $(song_value MASTER_LEVEL "$j_work/typed.prg")"
[ "$(song_value PAN "$j_work/typed.prg")" = -0.5000 ] ||
  journey_fail "-0.5 typed into PAN saved the pan $(song_value PAN "$j_work/typed.prg")"
journey_screenshot typed-values
echo "typed values: TEMPO 133 and 97.5, MASTER LEVEL -6 dB, PAN -0.5 saved"

# ---- the sampler's editor frame
EDIT="140 $(strip_y 0)"
frame_at() { # the frame's window: its left and top on the screen
  xdotool getwindowgeometry "$1" | sed -n 's/ *Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p'
}
click_at "$j_win" $EDIT
frame=$(wait_window 'KOVA Sampler')
sleep 0.5
first=$(frame_at "$frame")
xdotool windowmove --sync "$frame" 610 420
sleep 0.5
moved=$(frame_at "$frame")
[ "$moved" != "$first" ] || journey_fail "the frame did not move from $first"
click_at "$j_win" $EDIT # closed with the strip's key
gone 'KOVA Sampler'
click_at "$j_win" $EDIT
frame=$(wait_window 'KOVA Sampler')
sleep 0.5
[ "$(frame_at "$frame")" = "$moved" ] ||
  journey_fail "the frame moved to $moved opened again at $(frame_at "$frame") (first at $first)"
journey_screenshot frame-kept root
# Moved again and left open: the program's end keeps its place for the next start.
xdotool windowmove --sync "$frame" 380 300
sleep 0.5
again=$(frame_at "$frame")
journey_close
journey_start
click_at "$j_win" $EDIT
frame=$(wait_window 'KOVA Sampler')
sleep 0.5
[ "$(frame_at "$frame")" = "$again" ] ||
  journey_fail "after a restart the frame left at $again opened at $(frame_at "$frame")"
journey_screenshot frame-after-restart root
echo "editor frame: opened where it was left ($moved), and after a restart ($again)"
journey_close
echo "value entry and frames: passed"
