#!/usr/bin/env bash
# A song from nothing, then the same song after a restart.
# First half: File New; KovaDrums, KovaSynthI and KovaSampler from the INSTRUMENT menu; a drum
# pattern in KovaDrums' editor, two bass patterns (each chosen in the piano roll's own cells) and
# two stabs in the piano roll, a sample loaded into KovaSampler; tempo and levels; KovaReverb on
# send 1, KovaFlanger on an insert; a ball on the synthesizer's pan; two presets, switched; the
# output recorded to MP3 and to WAV with the recorder panel; the song rendered with File
# "Save As Loop ..." and saved.
# Second half: the program ends and starts again, the song comes back from the recent files and its
# render equals the one made before saving.
#   song.sh BASE_FOLDER WORK_FOLDER POSTER
source "$(dirname "$0")/journey.sh"
journey_setup "$1" "$2" "$3"
rm -f "$2"-[0-9]*.png "$2"-*.wav "$2"-*.mp3
files=$j_work/files
mkdir -p "$files"

# ---- sound files, measured with sox and decoded with LAME's own decoder
seconds() { soxi -D "$1"; }
# RMS level in dBFS (one decimal).
rms_db() { sox "$1" -n stat 2>&1 | awk '/RMS +amplitude/ { if ($3 > 0) printf "%.1f", 20 * log($3) / log(10); else print "-999" }'; }
# The largest sample difference between two files of the same length, in 16-bit steps.
difference() {
  [ "$(soxi -s "$1")" = "$(soxi -s "$2")" ] || { echo "length $(soxi -s "$1") != $(soxi -s "$2")"; return 0; }
  sox -D -m -v 1 "$1" -v -1 "$2" -n stat 2>&1 | awk '/Maximum amplitude/ { printf "%d", $3 * 32768 + 0.5 }'
}
# The first seconds of a file, beside the screenshots.
excerpt() { sox "$1" "$j_work/../$(basename "$j_work")-$2" trim 0 "$3"; echo "excerpt $j_work/../$(basename "$j_work")-$2"; }

readonly NEW=32946 SAVE_AS=32932 SAVE_AS_LOOP=33092 RECENT_1=33000 PRESET_ON=33072 BALL_PARAMETER=33085
# A window wide enough for the strips' EQ, inserts and sends.
for v in MainWidth:1270 MainHeight:900; do
  journey_wine reg add 'HKCU\Software\KOVASequencer\Windows' /v "${v%%:*}" /t REG_DWORD /d "${v##*:}" /f >/dev/null
done

# ---- what the user sees, in window pixels (the screenshots' own)
readonly INSTRUMENT="525 91" PLAY="33 88" STOP="78 91" RECORDER_FILE="268 47" RECORDER_START="324 48"
readonly TEMPO_THUMB_Y=92
strip_y() { echo $((131 + 117 * $1)); } # the strip's button row
x_of_step() { echo $((59 + ($1 - 1) * 24 + 12)); } # piano roll
y_of_key() { echo $((242 - 12 * ($1 - 36))); }   # piano roll as it opens (C2 = 36)
readonly ROLL_CELL_W=30 ROLL_CELL_Y=44                # the piano roll's pattern cells

# A window whose title starts with TITLE, waited for; its id.
wait_window() {
  local w
  w=$(journey_window "$1")
  [ -n "$w" ] || journey_fail "no window \"$1\""
  echo "$w"
}

# Closes a window whose title starts with TITLE by its close box and waits until it is gone.
close_window() {
  journey_wine "$j_poster" close "$1" || journey_fail "no window \"$1\" to close"
  for _ in $(seq 100); do
    [ -z "$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n1)" ] && { sleep 0.2; return 0; }
    sleep 0.05
  done
  journey_fail "the window \"$1\" did not close"
}

# A click with button 1 or 3 at a point of a window (its own pixels).
click_at() { # window x y [button]
  xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}"
  sleep 0.15
  journey_alive "click at $2,$3"
}

# A drag with the left button from x1,y1 to x2,y2 in a window, in small moves.
drag() { # window x1 y1 x2 y2
  local w=$1 x1=$2 y1=$3 x2=$4 y2=$5 i
  xdotool mousemove --window "$w" "$x1" "$y1" mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$w" $((x1 + (x2 - x1) * i / 8)) $((y1 + (y2 - y1) * i / 8))
    sleep 0.03
  done
  xdotool mouseup 1
  sleep 0.15
  journey_alive "drag to $x2,$y2"
}

# A popup menu of the main window answered by item texts, opened by a click.
menu_click() { # window x y button item...
  local w=$1 x=$2 y=$3 b=$4
  shift 4
  for item in "$@"; do journey_answer "menu $item"; done
  click_at "$w" "$x" "$y" "$b"
  journey_answers_taken "menu $*"
}

# A capture of the whole screen (the main window with the tool windows over it).
screen_shot() {
  j_shots=$((j_shots + 1))
  local out
  out=$j_work/../$(printf '%s-%02d-%s.png' "$(basename "$j_work")" "$j_shots" "$1")
  timeout 30 import -window root -crop 1280x930+0+0 "$out" 2>/dev/null || journey_fail "no screenshot $out"
  echo "screenshot $out"
}

# The colour of a pixel of the main window, as rrggbb.
pixel() {
  timeout 30 import -window "$j_win" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -n1
}

# The transport: playing when the PLAY key is lit (green).
playing() { local p; p=$(pixel 22 88); [ $((16#${p:2:2})) -gt $((16#${p:0:2} + 20)) ]; }
set_playing() { # 1 or 0
  local want=$1
  for _ in 1 2 3; do
    if playing; then [ "$want" = 1 ] && return 0; else [ "$want" = 0 ] && return 0; fi
    click_at "$j_win" $PLAY
    sleep 0.3
  done
  journey_fail "the transport does not follow PLAY"
}

song_value() { # key file: the first value of the song file's record
  grep -a -m1 "^$1;" "$2" | cut -d';' -f2
}

# =========================================================== first half: a song from nothing
journey_start
wait_window 'Tutorial' >/dev/null
close_window Tutorial
journey_command $NEW
journey_command $PRESET_ON
set_playing 0
journey_screenshot new-song

for plugin in KovaDrums KovaSynthI KovaSampler; do
  menu_click "$j_win" $INSTRUMENT 1 "$plugin"
done
grep -q 'popup menu: New \[Load Plugin... | KovaDrums | KovaSampler | KovaSynthI\]' "$j_log" ||
  journey_fail "the INSTRUMENT menu does not offer the three instruments"
journey_screenshot three-strips

# --- the drum pattern, in KovaDrums' step editor: kick on the beats, snare on 2 and 4,
# closed hats between, an open hat at the end.
click_at "$j_win" 140 "$(strip_y 0)"
drums=$(wait_window 'KOVA drums')
sleep 0.5
drum_step() { click_at "$drums" $((26 + ($2 - 1) * 239 / 10)) $((207 + 51 * $1)); }
for s in 1 5 9 13; do drum_step 0 $s; done
for s in 5 13; do drum_step 1 $s; done
for s in 3 7 11; do drum_step 2 $s; done
drum_step 3 15
screen_shot drum-pattern
close_window 'KOVA drums'

# --- the synthesizer: a bass sound from its program menu, a bass line in the piano roll.
menu_click "$j_win" 395 "$(strip_y 1)" 1 BassII
click_at "$j_win" 85 "$(strip_y 1)"
roll=$(wait_window 'KOVA synth I - ')
sleep 0.5
# C2 . C2 . D#2 . C2 . F2 . F2 G2 A#1 . G1 .   (key:step)
for n in 36:1 36:3 39:5 36:7 41:9 41:11 43:12 34:13 31:15; do
  click_at "$roll" "$(x_of_step "${n#*:}")" "$(y_of_key "${n%%:*}")"
  sleep 0.4
done
screen_shot bass-line
journey_answer "save $(journey_winpath "$j_work/bass.ptn")"
journey_command 32936
journey_answers_taken "save the bass pattern"
grep -a -q '^PATTERN_NOTES;0;16;0;0.0000;36;1.0000;127;2.0000;36;1.0000;127;4.0000;39;1.0000;127;6.0000;36;1.0000;127;8.0000;41;1.0000;127;10.0000;41;1.0000;127;11.0000;43;1.0000;127;12.0000;34;1.0000;127;14.0000;31;1.0000;127;' \
  "$j_work/bass.ptn" || journey_fail "the bass line is not the one clicked: $(grep -a PATTERN_NOTES "$j_work/bass.ptn")"
# A second bass line in pattern 2, chosen in the roll's own cells; then back to pattern 1.
roll_cell() { echo "$((5 + ($1 - 1) * ROLL_CELL_W + ROLL_CELL_W / 2)) $ROLL_CELL_Y"; }
click_at "$roll" $(roll_cell 2)
sleep 0.5
for n in 36:1 43:5 41:9 39:13; do
  click_at "$roll" "$(x_of_step "${n#*:}")" "$(y_of_key "${n%%:*}")"
  sleep 0.4
done
screen_shot bass-line-2
click_at "$roll" $(roll_cell 1)
sleep 0.5
close_window 'KOVA synth I - '

# --- the sampler: a chord stab loaded from a WAV file, played on the offbeats of bar 1.
sox -n -r 44100 -b 16 -c 3 "$files/chord.wav" synth 0.6 sawtooth C4 sawtooth D#4 sawtooth G4
sox "$files/chord.wav" -c 1 "$files/stab.wav" remix 1-3 lowpass 3000 fade 0.003 0.6 0.45 norm -3
click_at "$j_win" 140 "$(strip_y 2)"
sampler=$(wait_window 'KOVA Sampler')
sleep 0.5
journey_answer "menu Load Wave ..."
journey_answer "open $(journey_winpath "$files/stab.wav")"
click_at "$sampler" 70 109
journey_answers_taken "load the stab"
sleep 0.5
screen_shot sample-loaded
close_window 'KOVA Sampler'
click_at "$j_win" 85 "$(strip_y 2)"
roll=$(wait_window 'KOVA Sampler - ')
sleep 0.5
for s in 3 11; do click_at "$roll" "$(x_of_step $s)" "$(y_of_key 36)"; sleep 0.4; done
close_window 'KOVA Sampler - '

journey_screenshot patterns

# --- tempo and levels: the tempo fader a little faster, the drums up, the sampler down.
drag "$j_win" 346 $TEMPO_THUMB_Y 353 $TEMPO_THUMB_Y
drag "$j_win" 1157 $(($(strip_y 0) + 47)) 1185 $(($(strip_y 0) + 47))
drag "$j_win" 1157 $(($(strip_y 2) + 47)) 1135 $(($(strip_y 2) + 47))

# --- KovaReverb on send 1 (a right click on a send slot), fed by the synthesizer and the
# sampler; KovaFlanger on the synthesizer's first insert.
send_slot() { echo "965 $(($(strip_y $1) - 2 + 27 * $2))"; } # strip, send
menu_click "$j_win" $(send_slot 2 0) 3 "Select Master Effect Plugin..." KovaReverb
for s in 1 2; do
  read -r x y <<<"$(send_slot $s 0)"
  click_at "$j_win" $((x + 32)) "$y"      # the send's switch
  drag "$j_win" "$x" "$y" "$x" $((y - 60)) # its amount
done
menu_click "$j_win" 828 "$(($(strip_y 1) - 2))" 3 "Select Insert Effect Plugin..." KovaFlanger
click_at "$j_win" 848 "$(($(strip_y 1) - 2))" # the insert's switch
journey_screenshot mixer

# --- a ball on the synthesizer's pan (its pad's right click opens the ball window; "Add / Remove
# Parameter" adds the mix parameter, its range fader widened to the full range), then two
# presets from the preset row's menu. The strips play the selected preset and a change of the
# selection stores into the preset it leaves: preset 1 keeps the ball in the middle, preset 2,
# added as a copy, gets the ball dragged to the right. Each recall is heard: the left and right
# levels of the synthesizer alone (its strip soloed: a solo is no part of a preset).
ball_y=$(($(strip_y 1) + 41))
click_at "$j_win" 578 $ball_y 3
balls=$(wait_window 'KOVA synth I')
journey_answer "menu Pan"
journey_command $BALL_PARAMETER
journey_answers_taken "ball parameter"
sleep 0.3
drag "$balls" 35 139 215 139
screen_shot ball-window
close_window 'KOVA synth I'
readonly PRESET_1="29 44" PRESET_2="63 44"
menu_click "$j_win" $PRESET_1 3 "Add Preset"
menu_click "$j_win" $PRESET_1 3 "Add Preset"
drag "$j_win" 578 $ball_y 668 $ball_y
journey_screenshot preset-2-ball-right
set_playing 1
SYNTH_SOLO="1203 $(($(strip_y 1) + 78))"
click_at "$j_win" $SYNTH_SOLO
# balance = right minus left, in dB, of three seconds heard after a click on a preset key.
heard_balance() { # x y name
  click_at "$j_win" "$1" "$2"
  sleep 1
  journey_record 3 "$j_work/$3.raw"
  balance=$(python3 "$(dirname "$0")/listen.py" balance "$j_work/$3.raw" | awk '/^balance/ { printf "%.2f", $3 - $2 }')
}
heard_balance $PRESET_1 preset-1
middle=$balance
journey_screenshot preset-1-ball-middle
heard_balance $PRESET_2 preset-2
right=$balance
journey_screenshot preset-2-recalled
heard_balance $PRESET_1 preset-1-again
again=$balance
echo "right minus left: preset 1 $middle dB, preset 2 $right dB, preset 1 again $again dB"
[ -n "$middle" ] && [ -n "$right" ] && [ -n "$again" ] || journey_fail "the presets were not heard"
awk -v m="$middle" -v r="$right" -v a="$again" 'BEGIN { exit !(r - m > 20 && r - a > 20 && (m - a) ^ 2 < 1) }' ||
  journey_fail "the recalled presets do not sound where their balls sit (preset 1 $middle dB, preset 2 $right dB, preset 1 $again dB)"
click_at "$j_win" $SYNTH_SOLO
click_at "$j_win" $PRESET_2
sleep 0.3

# --- record what plays: to MP3, then to WAV, each about six seconds.
record() { # file: records about six seconds into it; took = the seconds between START and STOP
  journey_answer "save $(journey_winpath "$1")"
  click_at "$j_win" $RECORDER_FILE
  journey_answers_taken "recorder file $1"
  # The time between the two presses themselves: the check that the program answers after each
  # press may take seconds on a busy machine.
  local t0 t1
  t0=$(date +%s.%N)
  click_at "$j_win" $RECORDER_START
  sleep 6
  [ "$1" = "$j_work/take.mp3" ] && journey_screenshot recording
  xdotool mousemove --window "$j_win" $RECORDER_START click 1
  t1=$(date +%s.%N)
  sleep 0.15
  journey_alive "recorder STOP"
  took=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
  sleep 0.5
  [ -s "$1" ] || journey_fail "the recorder wrote no $1"
}
record "$j_work/take.mp3"
mp3_seconds=$took
record "$j_work/take.wav"
wav_seconds=$took
set_playing 0
click_at "$j_win" $STOP
lame --quiet --decode "$j_work/take.mp3" "$j_work/take-decoded.wav" || journey_fail "LAME does not decode the recorded MP3"
for f in take.wav take-decoded.wav; do
  took=$([ $f = take.wav ] && echo "$wav_seconds" || echo "$mp3_seconds")
  len=$(seconds "$j_work/$f")
  level=$(rms_db "$j_work/$f")
  echo "$f: $len s (recorded for $took s), RMS $level dBFS"
  awk -v l="$len" -v t="$took" 'BEGIN { exit !(l > t - 1.5 && l < t + 1.5) }' || journey_fail "$f lasts $len s, recorded for $took s"
  awk -v r="$level" 'BEGIN { exit !(r > -40) }' || journey_fail "$f is silent ($level dBFS)"
done
excerpt "$j_work/take.wav" take.wav 4
cp "$j_work/take.mp3" "$j_work/../$(basename "$j_work")-take.mp3"

# --- the song rendered with File "Save As Loop ...", then saved.
render() { # file
  journey_answer "save $(journey_winpath "$1")"
  journey_command $SAVE_AS_LOOP
  journey_answers_taken "render $1"
  [ -s "$1" ] || journey_fail "Save As Loop wrote no $1"
}
render "$j_work/render-before.wav"
journey_answer "save $(journey_winpath "$j_work/song.prg")"
journey_command $SAVE_AS
journey_answers_taken "save the song"
[ -s "$j_work/song.prg" ] || journey_fail "the song was not saved"
journey_screenshot saved
tempo=$(song_value TEMPO "$j_work/song.prg")
for want in 'PLUGIN;.*KovaDrums.dll;' 'PLUGIN;.*KovaSynthI.dll;' 'PLUGIN;.*KovaSampler.dll;' 'INSERT1_PLUGIN;.*KovaFlanger.dll;' \
  'INSERT1_ON;1.0000;' 'EFFECT_1;.*KovaReverb.dll;' 'PRESET_SELECTED;1.000000;' 'PRESET_PARAM_HORZ;1;1;0.0000;128' 'PRESET_BALL;127'; do
  grep -a -q "^$want" "$j_work/song.prg" || journey_fail "the saved song lacks $want"
done
[ "$(grep -a -c '^PRESET_ADD;' "$j_work/song.prg")" = 6 ] || journey_fail "the saved song does not hold two presets of each strip"
# The drum strip comes first: its pattern holds the ten steps clicked in KovaDrums' editor.
drum_notes=$(grep -a -m1 '^PATTERN_NOTES;0;' "$j_work/song.prg" | awk -F';' '{ print int((NF - 5) / 4) }')
[ "$drum_notes" = 10 ] || journey_fail "the drum pattern holds $drum_notes notes, not the ten clicked"
# The synthesizer's two bass lines, each in the pattern chosen for it in the piano roll.
bass_notes() { grep -a "^PATTERN_NOTES;$1;" "$j_work/song.prg" | sed -n "$2p" | awk -F';' '{ for (i = 5; i + 3 <= NF; i += 4) printf "%d:%d ", $(i + 1), $i + 1 }'; }
[ "$(bass_notes 0 2)" = "36:1 36:3 39:5 36:7 41:9 41:11 43:12 34:13 31:15 " ] ||
  journey_fail "the saved song's first bass pattern is not the one clicked: $(bass_notes 0 2)"
[ "$(bass_notes 1 1)" = "36:1 43:5 41:9 39:13 " ] ||
  journey_fail "the saved song's second bass pattern is not the one clicked in pattern 2: $(bass_notes 1 1)"
echo "song saved: tempo $tempo, three strips, reverb on send 1, flanger on an insert, two presets"
journey_close

# =========================================================== second half: the same song after a restart
journey_start
recent=$(journey_wine reg query 'HKCU\Software\KOVASequencer\RecentFiles' /v Project1 | tr -d '\r' | awk '/Project1/ { print $3 }')
[ "$recent" = "$(journey_winpath "$j_work/song.prg")" ] || journey_fail "the recent files do not start with the song: $recent"
journey_command $NEW
journey_command $RECENT_1
sleep 1
journey_screenshot reopened
# The preset row shows the preset the song was saved with: the second key lit, not the first.
lit() { local p; p=$(pixel "$1" "$2"); [ $((16#${p:0:2})) -gt $((16#${p:4:2} + 60)) ]; }
lit 58 40 && ! lit 24 40 || journey_fail "the reopened song does not show its second preset selected"
render "$j_work/render-after.wav"
journey_close
frames_before=$(soxi -s "$j_work/render-before.wav")
level=$(rms_db "$j_work/render-before.wav")
# The selected pattern once: exactly its 16 steps.
step=$(awk -v t="$tempo" 'BEGIN { printf "%d", 44100 * 60 / 4 / t }')
[ "$frames_before" = $((16 * step)) ] || journey_fail "the render holds $frames_before frames for 16 steps of $step"
awk -v r="$level" 'BEGIN { exit !(r > -40) }' || journey_fail "the render is silent ($level dBFS)"
diff=$(difference "$j_work/render-before.wav" "$j_work/render-after.wav")
echo "render: $frames_before frames, RMS $level dBFS; largest difference after the restart: $diff"
excerpt "$j_work/render-before.wav" render.wav 2
# The song file keeps levels and tempo to four or six decimals: what they round to may move a
# sample by one step of 16 bits, no more.
[ "$diff" -le 1 ] 2>/dev/null || journey_fail "the reopened song renders differently (largest difference $diff)"
echo "song: passed"
