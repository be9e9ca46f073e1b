#!/usr/bin/env bash
# A MIDI file imported into a pattern through the piano roll, heard at the null sink with its
# notes where the file puts them; the pattern and the instrument saved to files and loaded into
# another strip, which then holds the same.
#   midi-pattern-instrument.sh BASE_FOLDER WORK_FOLDER POSTER
source "$(dirname "$0")/journey.sh"
journey_setup "$1" "$2" "$3"
rm -f "$2"-[0-9]*.png "$2"-*.wav
files=$j_work/files
mkdir -p "$files"
journey_returning_user

readonly NEW=32946 SAVE_AS=32932 PATTERN_OPEN=32934 PATTERN_SAVE_AS=32936 IMPORT_MIDI=32797
readonly INSTRUMENT_BUTTON="525 91" PLAY_BUTTON="33 88"
readonly STRIP_ROW=117 MENU_X=30 ROLL_X=85 STRIP_Y=131
readonly SAVE_INSTRUMENT=3 LOAD_INSTRUMENT=2

# The piano roll shows the octaves of the file's notes: keys zoomed out once, a page up.
readonly ROLL_TITLE="KOVA synth I - "
show_notes() {
  journey_click_window "$ROLL_TITLE" 875 333
  journey_click_window "$ROLL_TITLE" 875 140
}

save_song_as() {
  journey_answer "save $(journey_winpath "$1")"
  journey_command $SAVE_AS
  journey_answers_taken "save as $1"
  [ -s "$1" ] || journey_fail "Save As wrote no $1"
}

# The lines of the Nth strip's block (1-based) of a saved song.
strip_block() {
  tr -d '\r' <"$1" | awk -v n="$2" '/^PLUGIN;/ && !/^PLUGIN;END;/ { k++ } k == n && !done { print } /^PLUGIN;END;/ && k == n { done = 1 }'
}

# A new strip of our synthesizer from the INSTRUMENT button's "New" list (plug-ins in name order).
add_synth() {
  local id=$((4096 + $(ls "$j_base/PluginInstruments" | grep -c '\.dll$' | tr -d ' ') - 1))
  ls "$j_base/PluginInstruments" | grep '\.dll$' | sort | tail -n1 | grep -q '^KovaSynthI.dll$' ||
    journey_fail "KovaSynthI is not the last instrument plug-in"
  journey_popup $INSTRUMENT_BUTTON "menu $id"
}

journey_start
journey_command $NEW
add_synth
journey_screenshot synth-strip

# --- a MIDI file of four short notes at steps 0, 4, 6 and 12 (96 ticks a quarter note, 120 BPM),
# imported into the strip's pattern through its piano roll.
midi=$files/four-notes.mid
{
  printf 'MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x2b'
  printf '\0\xff\x51\3\x07\xa1\x20'
  printf '\0\x90\x3c\x64\x18\x80\x3c\x40'
  printf '\x48\x90\x40\x64\x18\x80\x40\x40'
  printf '\x18\x90\x43\x64\x18\x80\x43\x40'
  printf '\x78\x90\x48\x64\x18\x80\x48\x40'
  printf '\0\xff\x2f\0'
} >"$midi"
journey_click $ROLL_X $STRIP_Y
journey_answer "open $(journey_winpath "$midi")"
journey_command $IMPORT_MIDI
journey_answers_taken "import MIDI"
show_notes
journey_screenshot_window "$ROLL_TITLE" piano-roll-imported
save_song_as "$j_work/imported.prg"
notes=$(strip_block "$j_work/imported.prg" 1 | grep -a '^PATTERN_NOTES;0;')
expected='0.0000;60;1.0000;100;4.0000;64;1.0000;100;6.0000;67;1.0000;100;12.0000;72;1.0000;100;'
[[ $notes == *"$expected" ]] || journey_fail "the imported pattern is not the file's notes: $notes"
echo "MIDI import: the pattern holds the file's four notes"

# --- heard: the null sink's monitor while the song plays.
take=$2-midi-pattern.wav
journey_record_start "$j_work/played.raw"
journey_click $PLAY_BUTTON
sleep 8
journey_screenshot_window "$ROLL_TITLE" playing
sleep 1
journey_click $PLAY_BUTTON # PLAY again stops
journey_record_stop
python3 "$(dirname "$0")/listen.py" onsets "$j_work/played.raw" --expect 0,0.5,0.75,1.5 --period 3.625 \
  --excerpt "$take" || journey_fail "the imported notes were not heard where the file puts them"

# --- the pattern to a file, and the file into a second strip's pattern.
pattern=$files/imported.ptn
journey_answer "save $(journey_winpath "$pattern")"
journey_command $PATTERN_SAVE_AS
journey_answers_taken "pattern save as"
[ -s "$pattern" ] || journey_fail "no pattern file $pattern"
add_synth
journey_click $ROLL_X $((STRIP_Y + STRIP_ROW))
journey_answer "open $(journey_winpath "$pattern")"
journey_command $PATTERN_OPEN
journey_answers_taken "pattern open"
show_notes
journey_screenshot_window "$ROLL_TITLE" pattern-loaded
journey_click $ROLL_X $((STRIP_Y + STRIP_ROW)) # the piano roll closes
save_song_as "$j_work/pattern-loaded.prg"
strip_block "$j_work/pattern-loaded.prg" 1 | sed -n '/^PATTERNS;START;/,/^PATTERNS;END;/p' >"$j_work/patterns1.txt"
strip_block "$j_work/pattern-loaded.prg" 2 | sed -n '/^PATTERNS;START;/,/^PATTERNS;END;/p' >"$j_work/patterns2.txt"
grep -aq '^PATTERN_NOTES;0;' "$j_work/patterns1.txt" && diff -a "$j_work/patterns1.txt" "$j_work/patterns2.txt" ||
  journey_fail "the pattern file did not bring the same patterns"
echo "pattern file: saved and loaded into another strip, the same patterns"

# --- the instrument to a file (strip menu), and the file into the second strip.
instrument=$files/imported.ist
journey_popup $MENU_X $STRIP_Y "menu $SAVE_INSTRUMENT" "save $(journey_winpath "$instrument")"
[ -s "$instrument" ] || journey_fail "no instrument file $instrument"
journey_popup $MENU_X $((STRIP_Y + STRIP_ROW)) "menu $LOAD_INSTRUMENT" "open $(journey_winpath "$instrument")"
journey_screenshot instrument-loaded
save_song_as "$j_work/instrument-loaded.prg"
# A strip read from a file is topped up to four balls (a new one holds one): unused balls aside.
unused_balls='^PRESET_SOUND_(BALL;64\.0000;64\.0000;0|MIDI;0;0;0);$'
strip_block "$j_work/instrument-loaded.prg" 1 | grep -avE "$unused_balls" >"$j_work/strip1.txt"
strip_block "$j_work/instrument-loaded.prg" 2 | grep -avE "$unused_balls" >"$j_work/strip2.txt"
diff -a "$j_work/strip1.txt" "$j_work/strip2.txt" || journey_fail "the instrument file did not bring the same strip"
grep -aq '^PATTERN_NOTES;0;' "$j_work/strip2.txt" || journey_fail "the loaded instrument has no notes"
echo "instrument file: saved and loaded into another strip, the same strip"
journey_close
echo "MIDI, pattern and instrument files: passed"
