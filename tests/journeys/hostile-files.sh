#!/usr/bin/env bash
# Hostile files: files of random bytes (fixed seeds) and truncations of files our own writers
# make, opened through the program's own commands. Each shows a message or loads nothing; the
# program neither ends nor hangs, and the open song stays as it was (saved before and after).
#   hostile-files.sh BASE_FOLDER WORK_FOLDER POSTER
source "$(dirname "$0")/journey.sh"
journey_setup "$1" "$2" "$3"
# Plug-in editor frames open below the strips the journey clicks.
for v in PluginLeft:300 PluginTop:440; do
  journey_wine reg add 'HKCU\Software\KOVASequencer\Windows' /v "${v%%:*}" /t REG_DWORD /d "${v##*:}" /f >/dev/null
done
rm -f "$2"-[0-9]*.png
files=$j_work/files
mkdir -p "$files"

readonly OPEN=32933 SAVE_AS=32932

random_bytes() { # seed size
  perl -e 'srand($ARGV[0]); binmode STDOUT; print map { chr(int(rand(256))) } 1 .. $ARGV[1]' "$1" "$2"
}

# Saves the song through File Save As to the file given.
save_song_as() {
  journey_answer "save $(journey_winpath "$1")"
  journey_command $SAVE_AS
  journey_answers_taken "save as $1"
  [ -s "$1" ] || journey_fail "Save As wrote no $1"
}

# Saves the open song as after-NAME.prg; it must equal REFERENCE.prg, as WHAT left it.
song_unchanged() { # reference name what
  save_song_as "$j_work/after-$2.prg"
  cmp -s "$j_work/$1.prg" "$j_work/after-$2.prg" || journey_fail "$3 changed the open song"
}

open_song() {
  journey_answer "open $(journey_winpath "$1")"
  journey_command $OPEN
  journey_answers_taken "open $1"
}

journey_start
journey_screenshot start

# A song of our own: opened from a small project, saved by the program's writer.
printf 'VERSION;1.5;\r\nTEMPO;97.000000;\r\nMASTER_LEVEL;88.000000;\r\nLOOP_END;32;\r\n' >"$files/seed.prg"
open_song "$files/seed.prg"
save_song_as "$j_work/before.prg"
grep -q '^TEMPO;97' "$j_work/before.prg" || journey_fail "the song of seed.prg was not loaded"
journey_screenshot song-open
size=$(stat -c %s "$j_work/before.prg")

# --- projects through File Open. Each: a message, and the song as it was.
random_bytes 31 4096 >"$files/random-4k.prg"
random_bytes 32 100000 >"$files/random-100k.prg"
random_bytes 33 7 >"$files/random-7.prg"
: >"$files/empty.prg"
head -c 4 "$j_work/before.prg" >"$files/cut-4.prg"
head -c 8 "$j_work/before.prg" >"$files/cut-8.prg"
{ printf 'TEMPO;x;\r\n'; random_bytes 34 2000; } >"$files/bad-tempo.prg"
n=0
for f in random-4k random-100k random-7 empty cut-4 cut-8 bad-tempo; do
  asked=$(journey_questions)
  open_song "$files/$f.prg"
  [ "$(journey_questions)" -gt "$((asked + 1))" ] || journey_fail "$f.prg: no message"
  tail -n1 "$j_log" | grep -q 'message box: This file is not a KovaStudio song' ||
    journey_fail "$f.prg: not the message expected"
  song_unchanged before "$f" "$f.prg"
  n=$((n + 1))
  [ $n = 1 ] && journey_screenshot after-random-project
done
echo "projects: $n hostile files refused, the song unchanged"

# Truncations that keep the song's head: the user is told that the file is incomplete; No keeps
# the open song, Yes loads what the file holds; opening the whole song again brings it back.
for cut in $((size / 3)) $((size - 5)); do
  # A cut inside a line.
  while [[ "$(head -c "$cut" "$j_work/before.prg" | tail -c1 | od -An -tu1 | tr -d ' ')" =~ ^(10|13)$ ]]; do
    cut=$((cut + 1))
  done
  head -c "$cut" "$j_work/before.prg" >"$files/cut-$cut.prg"
  open_song "$files/cut-$cut.prg"
  grep -a 'message box:' "$j_log" | tail -n1 | grep -q 'This song file is incomplete' ||
    journey_fail "cut-$cut.prg: not told that the song is incomplete"
  song_unchanged before "cut-$cut-no" "cut-$cut.prg answered No"
  journey_answer "box 6"
  open_song "$files/cut-$cut.prg"
  open_song "$j_work/before.prg"
  save_song_as "$j_work/again-$cut.prg"
  cmp -s "$j_work/before.prg" "$j_work/again-$cut.prg" || journey_fail "the song did not come back after cut-$cut.prg"
done
# --- instruments through the INSTRUMENT button's "Load Instrument..." (menu id 4095). Random
# bytes name no plug-in: nothing is added. A file that names our synthesizer and then holds
# random bytes adds its strip; the instrument reader must survive the rest.
readonly INSTRUMENT_BUTTON="525 91" LOAD_INSTRUMENT=4095
load_instrument() {
  journey_popup $INSTRUMENT_BUTTON "menu $LOAD_INSTRUMENT" "open $(journey_winpath "$1")"
}
random_bytes 41 4096 >"$files/random-4k.ist"
random_bytes 42 9 >"$files/random-9.ist"
: >"$files/empty.ist"
for f in random-4k random-9 empty; do
  load_instrument "$files/$f.ist"
  song_unchanged before "$f-ist" "$f.ist"
done
echo "instruments: 3 hostile files loaded nothing, the song unchanged"
synth=$(journey_winpath "$j_base/PluginInstruments/KovaSynthI.dll")
for seed in 43 44; do
  # The noise does not end with a line end: the file reads as cut short, and the user lets it load.
  { printf 'PLUGIN;%s;\r\n' "$synth"; random_bytes $seed 3000; } >"$files/synth-noise-$seed.ist"
  journey_popup $INSTRUMENT_BUTTON "menu $LOAD_INSTRUMENT" "open $(journey_winpath "$files/synth-noise-$seed.ist")" \
    "box 6"
done
[ "$(grep -c '^PLUGIN;END;' "$j_work/before.prg" || true)" = 0 ] || journey_fail "strips before the noisy instruments"
save_song_as "$j_work/with-noisy-strips.prg"
[ "$(grep -c '^PLUGIN;END;' "$j_work/with-noisy-strips.prg")" = 2 ] || journey_fail "not one strip per noisy instrument"
journey_screenshot noisy-instruments

# --- patterns and MIDI files through the piano roll of the first strip (its ROLL button):
# File Open (32934) and Import MIDI File (32797). Nothing loaded, the song unchanged.
readonly ROLL_BUTTON="85 131" PATTERN_OPEN=32934 IMPORT_MIDI=32797
journey_click $ROLL_BUTTON
random_bytes 51 4096 >"$files/random-4k.pat"
random_bytes 52 5 >"$files/random-5.pat"
random_bytes 53 4096 >"$files/random-4k.mid"
{ printf 'MThd\0\0\0\6\0\1\0\2\1\xe0MTrk\0\0\xff\xff'; random_bytes 54 300; } >"$files/bad-track.mid"
printf 'MThd\0\0\0\6\0' >"$files/cut-header.mid"
for f in random-4k.pat:$PATTERN_OPEN random-5.pat:$PATTERN_OPEN random-4k.mid:$IMPORT_MIDI \
         bad-track.mid:$IMPORT_MIDI cut-header.mid:$IMPORT_MIDI; do
  journey_answer "open $(journey_winpath "$files/${f%%:*}")"
  journey_command "${f##*:}"
  journey_answers_taken "${f%%:*}"
  song_unchanged with-noisy-strips "${f%%:*}" "${f%%:*}"
done
journey_screenshot after-patterns-and-midi
echo "patterns and MIDI files: 5 hostile files loaded nothing, the song unchanged"

# --- preset and bank files through the plug-in editor of the first strip (its EDIT button):
# the editor header's menu, "Load Preset" (32967) and "Load Bank" (32965). The frame is titled
# by its strip (the file name of the instrument read into it) and its program.
readonly EDIT_BUTTON="140 131" LOAD_BANK=32965 LOAD_PRESET=32967
journey_click $EDIT_BUTTON
random_bytes 61 4096 >"$files/random-4k.fxp"
random_bytes 62 20 >"$files/random-20.fxp"
random_bytes 63 60000 >"$files/random-60k.fxb"
{ printf 'CcnK\0\0\xff\xffFBCh'; random_bytes 64 200; } >"$files/bad-chunk.fxb"
{ printf 'CcnK\x7f\xff\xff\xffFxCk'; random_bytes 65 200; } >"$files/bad-size.fxp"
for f in random-4k.fxp:$LOAD_PRESET random-20.fxp:$LOAD_PRESET bad-size.fxp:$LOAD_PRESET \
         random-60k.fxb:$LOAD_BANK bad-chunk.fxb:$LOAD_BANK; do
  journey_answer "menu ${f##*:}"
  journey_answer "open $(journey_winpath "$files/${f%%:*}")"
  journey_click_in "synth-noise-43 - " 20 15
  journey_answers_taken "${f%%:*}"
  song_unchanged with-noisy-strips "${f%%:*}" "${f%%:*}"
done
journey_screenshot after-presets-and-banks
echo "preset and bank files: 5 hostile files loaded nothing, the song unchanged"

# --- WAV, AIFF and MP3 files through KovaSampler's editor: its sample menu's "Load Wave ...".
# Random bytes, empty files and cuts of real files (made here by sox and lame) show a message or
# load nothing; the song stays as it was. A whole file then loads (the path is live).
sampler_id=$(ls "$j_base/PluginInstruments" | grep '\.dll$' | sort | grep -n '^KovaSampler.dll$' | cut -d: -f1)
[ -n "$sampler_id" ] || journey_fail "no KovaSampler in the base folder"
load_instrument_menu_id=$((4096 + sampler_id - 1))
journey_popup $INSTRUMENT_BUTTON "menu $load_instrument_menu_id"
readonly SAMPLER_EDIT="140 365" SAMPLER_TITLE="KOVA Sampler" SAMPLE_MENU="71 109" LOAD_WAVE=8192
journey_click $SAMPLER_EDIT
journey_screenshot_window "$SAMPLER_TITLE" sampler-editor
save_song_as "$j_work/with-sampler.prg"
sox -n -r 44100 -c 2 -b 16 "$files/real.wav" synth 1 sine 440 2>/dev/null || journey_fail "sox made no WAV"
sox -n -r 44100 -c 2 -b 16 "$files/real.aif" synth 1 sine 440 2>/dev/null || journey_fail "sox made no AIFF"
lame --quiet -b 128 "$files/real.wav" "$files/real.mp3" || journey_fail "lame made no MP3"
nothing=()
partial=()
for ext in wav aif mp3; do
  random_bytes $((70 + ${#nothing[@]})) 4096 >"$files/random-4k.$ext"
  random_bytes $((71 + ${#nothing[@]})) 3 >"$files/random-3.$ext"
  : >"$files/empty.$ext"
  size=$(stat -c %s "$files/real.$ext")
  head -c 12 "$files/real.$ext" >"$files/cut-12.$ext"
  head -c 60 "$files/real.$ext" >"$files/cut-60.$ext"
  head -c $((size / 2)) "$files/real.$ext" >"$files/cut-half.$ext"
  nothing+=("random-4k.$ext" "random-3.$ext" "empty.$ext" "cut-12.$ext")
  partial+=("cut-60.$ext" "cut-half.$ext")
done
# Headers that claim far more than the file holds.
{ printf 'RIFF\xff\xff\xff\x7fWAVEfmt \x10\0\0\0\1\0\2\0\x44\xac\0\0\x10\xb1\2\0\4\0\x10\0data\xff\xff\xff\x7f'
  random_bytes 80 500; } >"$files/huge-data.wav"
{ printf 'FORM\x7f\xff\xff\xffAIFFCOMM\0\0\0\x12\0\2\x7f\xff\xff\xff\0\x10\x40\x0e\xac\x44\0\0\0\0\0\0SSND\x7f\xff\xff\xff'
  random_bytes 81 500; } >"$files/huge-frames.aif"
{ printf 'ID3\4\0\0\x7f\x7f\x7f\x7f'; random_bytes 82 2000; } >"$files/huge-tag.mp3"
nothing+=(huge-tag.mp3)
partial+=(huge-data.wav huge-frames.aif)
load_sample() {
  journey_answer "menu $LOAD_WAVE"
  journey_answer "open $(journey_winpath "$1")"
  journey_click_window "$SAMPLER_TITLE" $SAMPLE_MENU
  journey_answers_taken "load sample $1"
}
for f in "${nothing[@]}"; do
  load_sample "$files/$f"
  song_unchanged with-sampler "$f" "$f"
done
echo "WAV, AIFF and MP3 files: ${#nothing[@]} hostile files loaded nothing, the song unchanged"
# Cuts that keep the head and some whole frames, and headers that claim more than the file holds,
# load the sound they hold (read no further than the file); the program lives on.
loaded=()
for f in "${partial[@]}"; do
  load_sample "$files/$f"
  save_song_as "$j_work/after-$f.prg"
  grep -aqF "$f" "$j_work/after-$f.prg" && loaded+=("$f")
done
echo "WAV, AIFF and MP3 cuts: ${#partial[@]} files survived, the sound of ${#loaded[@]} loaded (${loaded[*]})"
journey_screenshot_window "$SAMPLER_TITLE" sampler-after-hostile
load_sample "$files/real.wav"
save_song_as "$j_work/after-real-wav.prg"
cmp -s "$j_work/with-sampler.prg" "$j_work/after-real-wav.prg" && journey_fail "a whole WAV file did not load"
journey_screenshot_window "$SAMPLER_TITLE" sampler-real-wav
journey_close
echo "hostile files: passed"
