#!/usr/bin/env bash
# Hostile files: files of random bytes (fixed seeds) and truncations of files our own writers
# make, opened through the program's own commands. Each shows a message or loads nothing; the
# program neither ends nor hangs, and the open song stays as it was (saved before and after).
#   hostile-files.sh BASE_FOLDER WORK_FOLDER POSTER
source "$(dirname "$0")/journey.sh"
journey_setup "$1" "$2" "$3"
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
  save_song_as "$j_work/after-$f.prg"
  cmp -s "$j_work/before.prg" "$j_work/after-$f.prg" || journey_fail "$f.prg changed the open song"
  n=$((n + 1))
  [ $n = 1 ] && journey_screenshot after-random-project
done
echo "projects: $n hostile files refused, the song unchanged"

# Truncations that keep the song's head load as far as they go (the format has no end record):
# the program lives on, and opening the whole song again brings it back.
for cut in $((size / 3)) $((size - 5)); do
  head -c "$cut" "$j_work/before.prg" >"$files/cut-$cut.prg"
  open_song "$files/cut-$cut.prg"
  open_song "$j_work/before.prg"
  save_song_as "$j_work/again-$cut.prg"
  cmp -s "$j_work/before.prg" "$j_work/again-$cut.prg" || journey_fail "the song did not come back after cut-$cut.prg"
done
journey_screenshot end
journey_close
echo "hostile files: passed"
