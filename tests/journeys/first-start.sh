#!/usr/bin/env bash
# First start in a fresh prefix: the quick-start window shows, painted, over the main window, and
# steps to its second slide; the first demo song of the File menu's recent list is opened and
# plays; what reaches the null sink is recorded from its monitor: not silent, and the song's
# tempo found again in its onsets.
#   first-start.sh BASE_FOLDER WORK_FOLDER POSTER
source "$(dirname "$0")/journey.sh"
journey_setup "$1" "$2" "$3"
rm -f "$2"-[0-9]*.png
readonly RECENT_FIRST=33000 SECONDS_RECORDED=8 NEXT_SLIDE="405 16" FILE_MENU="13 10"
measure="python3 $(dirname "$0")/listen.py level"

journey_start
tutorial=$(journey_window Tutorial)
[ -n "$tutorial" ] || journey_fail "the quick-start window did not show on the first start"
# Painted, and what the screen shows where it stands (it is kept over the main window).
eval "$(xdotool getwindowgeometry --shell "$tutorial")"
for _ in $(seq 60); do
  import -window "$tutorial" "$j_work/tutorial.png" 2>/dev/null
  import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$j_work/tutorial-on-screen.png" 2>/dev/null
  [ "$(convert "$j_work/tutorial.png" -format %k info:)" -gt 200 ] &&
    [ "$(compare -metric AE "$j_work/tutorial.png" "$j_work/tutorial-on-screen.png" null: 2>&1)" = 0 ] && break
  sleep 0.05
done
[ "$(convert "$j_work/tutorial.png" -format %k info:)" -gt 200 ] || journey_fail "the quick-start window is not painted"
[ "$(compare -metric AE "$j_work/tutorial.png" "$j_work/tutorial-on-screen.png" null: 2>&1)" = 0 ] ||
  journey_fail "the quick-start window is not what the screen shows in its place"
journey_screenshot tutorial root
journey_screenshot tutorial-window "$tutorial"

# The selector's right arrow: the second slide, which sets the song up (tempo 130) and plays.
journey_click_in Tutorial $NEXT_SLIDE
for _ in $(seq 60); do
  import -window "$tutorial" "$j_work/slide-2.png" 2>/dev/null
  [ "$(compare -metric AE "$j_work/tutorial.png" "$j_work/slide-2.png" null: 2>&1)" != 0 ] && break
  sleep 0.05
done
[ "$(compare -metric AE "$j_work/tutorial.png" "$j_work/slide-2.png" null: 2>&1)" != 0 ] ||
  journey_fail "the right arrow did not show the next slide"
journey_screenshot slide-2 root

# The first demo song of the recent list, the song whose file the program named there.
demo=$(journey_wine reg query 'HKCU\Software\KOVASequencer\RecentFiles' /v Project1 |
  sed -n 's/.*REG_SZ *//p' | tr -d '\r' | sed 's/^[A-Za-z]://' | tr '\\' /)
[ -f "$demo" ] || journey_fail "the first recent project is no file: \"$demo\""
tempo=$(sed -n 's/^TEMPO;\([0-9.]*\);.*/\1/p' "$demo" | tr -d '\r')
[ -n "$tempo" ] || journey_fail "$demo holds no tempo"
# The File menu lists the five demo songs; the first is opened as its item opens it.
journey_click $FILE_MENU
sleep 0.5
journey_screenshot file-menu root
xdotool key Escape Escape
# The second slide set the song's tempo and level: the song changed, so the program asks before
# the demo replaces it; No lets it go.
journey_answer "box 7"
journey_command $RECENT_FIRST
journey_answers_taken "the question before the demo song replaces the changed one"
# The quick-start window drawn again over the song (moved away and back) leaves the song's tempo.
xdotool windowmove "$tutorial" $((X + 200)) "$Y"
sleep 0.3
xdotool windowmove "$tutorial" "$X" "$Y"
sleep 1 # the song's first notes reach the sink
journey_screenshot demo-playing root
journey_alive "the demo song playing"

rec=$j_work/demo.raw
journey_record $SECONDS_RECORDED "$rec"
echo "recorded $SECONDS_RECORDED s of $(basename "$demo") (TEMPO $tempo) from the null sink's monitor"
$measure "$rec" --tempo "$tempo" --excerpt "$j_work/../journey-first-start-excerpt.wav" ||
  journey_fail "the demo song is not heard as it is written"
journey_alive "after recording"

# A clean close keeps the song for the next start.
journey_close
grep -q "^TEMPO;$tempo;" "$j_work/base/current.prg" || journey_fail "current.prg is not the demo song"
echo "first start: passed"
