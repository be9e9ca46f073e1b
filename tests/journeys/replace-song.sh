#!/usr/bin/env bash
# A changed song is not replaced without a word. File New, File Open and a recent song ask first
# when the song changed since it was opened or saved: Yes saves it (through Save As when it has no
# file), No lets it go, Cancel keeps it. An unchanged song, one played for a while included, is
# replaced without a question, and quitting asks nothing; the song restored at the next start,
# which has no file of its own, is asked about. The question shown for real, in English
# and in French.
#   replace-song.sh BASE_FOLDER WORK_FOLDER POSTER
source "$(dirname "$0")/journey.sh"
journey_setup "$1" "$2" "$3"
rm -f "$2"-[0-9]*.png
journey_returning_user

readonly NEW=32946 OPEN=32933 RECENT_1=33000 INSTRUMENT="525 91" PLAY_BUTTON="33 88"
readonly YES=6 NO=7 CANCEL=2
readonly QUESTION='The current song has changed since it was opened or saved'
# The log holds the program's own 8-bit text: the accented letters matched as any byte.
readonly QUESTION_FR='Le morceau en cours a .t. modifi. depuis son ouverture'
song=$j_work/song.prg

asked() { grep -c "$QUESTION" "$j_log" || true; }
strips() { grep -a -c '^PLUGIN;END;' "$1" || true; }
add_strip() { journey_popup $INSTRUMENT "menu $1"; }
# COMMAND with the answers given; the question must be asked (1) or not (0).
replace() { # want-question command answer...
  local want=$1 command=$2 before
  shift 2
  before=$(asked)
  local a
  for a in "$@"; do journey_answer "$a"; done
  journey_command "$command"
  journey_answers_taken "command $command"
  [ "$(asked)" = $((before + want)) ] ||
    journey_fail "command $command: the question was asked $(($(asked) - before)) times, not $want"
}

journey_start

# --- the empty song of the start: New asks nothing.
replace 0 $NEW
add_strip KovaSynthI

# --- a changed song without a file: Cancel keeps it; the question shown for real, answered
# with Escape, keeps it too.
replace 1 $NEW "box $CANCEL"
journey_answer "box show"
journey_wine "$j_poster" command $NEW || journey_fail "File New could not be posted"
box=$(journey_window 'KOVA Studio')
[ -n "$box" ] || journey_fail "the question did not show"
journey_screenshot_window 'KOVA Studio' question
xdotool windowfocus --sync "$box" key Escape 2>/dev/null || xdotool key --window "$box" Escape
for _ in $(seq 100); do
  [ -z "$(xdotool search --onlyvisible --name '^KOVA Studio' 2>/dev/null | head -n1)" ] && break
  sleep 0.05
done
[ -z "$(xdotool search --onlyvisible --name '^KOVA Studio' 2>/dev/null | head -n1)" ] ||
  journey_fail "the question did not close on Escape"
journey_alive "the question answered with Escape"

# --- in French when the messages are French.
journey_wine reg add 'HKCU\Software\KOVASequencer\Settings' /v DisplayInfoMessagesEnglish /t REG_DWORD /d 0 /f >/dev/null
journey_wine reg add 'HKCU\Software\KOVASequencer\Settings' /v DisplayInfoMessagesFrench /t REG_DWORD /d 1 /f >/dev/null
asked_fr() { LC_ALL=C grep -a -c "$QUESTION_FR" "$j_log" || true; }
before=$(asked_fr)
journey_answer "box $CANCEL"
journey_command $NEW
journey_answers_taken "the question in French"
[ "$(asked_fr)" = $((before + 1)) ] || journey_fail "the question was not asked in French"
journey_wine reg add 'HKCU\Software\KOVASequencer\Settings' /v DisplayInfoMessagesEnglish /t REG_DWORD /d 1 /f >/dev/null

# --- Yes on a song without a file: Save As, then the new song.
replace 1 $NEW "box $YES" "save $(journey_winpath "$song")"
[ "$(strips "$song")" = 1 ] || journey_fail "the song saved on Yes holds $(strips "$song") strips, not the one added"
grep -q 'save dialog: Choose the Program file' "$j_log" || journey_fail "no Save As for a song without a file"
replace 0 $NEW # the new song is unchanged

# --- the saved song from the recent files; a strip more, then No: the song is replaced and its
# file stays as it was.
replace 0 $RECENT_1
saved=$(md5sum <"$song")
add_strip KovaDrums
replace 1 $RECENT_1 "box $NO"
[ "$(md5sum <"$song")" = "$saved" ] || journey_fail "No wrote the song's file"
[ "$(strips "$song")" = 1 ] || journey_fail "the song's file holds $(strips "$song") strips after No"
replace 0 $NEW # the song read from the file again, unchanged

# --- a song with a file, changed, then File Open of another song with Yes: saved to its own file
# without a dialog before the other song comes.
replace 0 $RECENT_1
add_strip KovaDrums
dialogs=$(grep -c 'save dialog: Choose the Program file' "$j_log" || true)
demo=$j_base/Programs/HouseMusic.prg
replace 1 $OPEN "open $(journey_winpath "$demo")" "box $YES"
[ "$(grep -c 'save dialog: Choose the Program file' "$j_log" || true)" = "$dialogs" ] || journey_fail "Yes on a song with a file asked for a file"
[ "$(strips "$song")" = 2 ] || journey_fail "the song's file holds $(strips "$song") strips after Yes, not 2"
grep -a -q 'KovaDrums.dll;' "$song" || journey_fail "the strip added is not in the saved song"

# --- the demo song played for a while is still the song opened: New asks nothing.
# Playing while the PLAY key is lit (green).
playing() {
  local p
  p=$(timeout 30 import -window "$j_win" -crop 1x1+22+88 -depth 8 txt:- 2>/dev/null | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -n1)
  [ -n "$p" ] && [ $((16#${p:2:2})) -gt $((16#${p:0:2} + 20)) ]
}
playing && journey_fail "the demo song plays before PLAY"
journey_click $PLAY_BUTTON
sleep 0.5
playing || journey_fail "PLAY did not start the demo song"
sleep 3
journey_screenshot playing
journey_click $PLAY_BUTTON
replace 0 $NEW

# --- quitting asks nothing, and the song goes to current.prg.
add_strip KovaSynthI
n=$(journey_questions)
journey_close
[ "$(journey_questions)" = "$n" ] || journey_fail "quitting asked a question"
[ "$(strips "$j_base/current.prg")" = 1 ] || journey_fail "current.prg does not hold the song at the end"

# --- the song restored from current.prg at the next start has no file of its own: New asks, and
# Cancel keeps it.
journey_start
replace 1 $NEW "box $CANCEL"
journey_close
[ "$(strips "$j_base/current.prg")" = 1 ] || journey_fail "current.prg lost the restored song after Cancel"
echo "replace-song: passed"
