#!/usr/bin/env bash
# Crash and recover: a song plays, the autosave writes it, the program is killed. The next start
# asks whether to load the backup: Yes brings the song back. Killed again, the start after that
# is answered No: the empty song, and the crashed backup kept beside the new one.
#   crash-recover.sh BASE_FOLDER WORK_FOLDER POSTER
source "$(dirname "$0")/journey.sh"
journey_setup "$1" "$2" "$3"
rm -f "$2"-[0-9]*.png
readonly SAVE_AS=32932 RECENT_SECOND=33001 PLAY_BUTTON="33 88" YES=6 NO=7
readonly QUESTION="Voulez-vous charger le dernier Backup ?"
measure="python3 $(dirname "$0")/listen.py level"
backup=$j_work/base/backup.prg

# The user has set the autosave to its shortest period, one minute (Settings, Backup Time).
journey_wine reg add 'HKCU\Software\KOVASequencer\Settings' /v BackupTime /t REG_DWORD /d 1 /f >/dev/null

save_song_as() {
  journey_answer "save $(journey_winpath "$1")"
  journey_command $SAVE_AS
  journey_answers_taken "save as $1"
  [ -s "$1" ] || journey_fail "Save As wrote no $1"
}

# The song is heard: two seconds from the null sink's monitor, not silent.
heard() {
  journey_record 2 "$j_work/heard.raw"
  $measure "$j_work/heard.raw" >/dev/null || journey_fail "$1: nothing is heard"
}

# A start after a crash: the question asked once, answered as given.
start_after_crash() {
  journey_answer "box $1"
  local asked
  asked=$(grep -c "$QUESTION" "$j_log" || true)
  journey_start
  journey_answers_taken "the recovery question"
  [ "$(grep -c "$QUESTION" "$j_log" || true)" = $((asked + 1)) ] || journey_fail "the recovery question was not asked"
}

# --- a song plays and the autosave writes it
journey_start
journey_command $RECENT_SECOND # a demo song; the first start plays on
save_song_as "$j_work/song.prg"
grep -q '^PLUGIN;END;' "$j_work/song.prg" || journey_fail "the demo song has no strips"
cmp -s "$j_work/song.prg" "$backup" && journey_fail "backup.prg holds the song before any autosave"
t0=$SECONDS
while [ $((SECONDS - t0)) -lt 90 ]; do
  cmp -s "$j_work/song.prg" "$backup" && break
  sleep 0.25
done
journey_alive "the autosave"
cmp -s "$j_work/song.prg" "$backup" || journey_fail "no autosave of the song within $((SECONDS - t0)) s"
echo "the autosave wrote the song $((SECONDS - t0)) s after it was saved"
heard "before the crash"
journey_screenshot before-crash root
journey_kill
cp "$backup" "$j_work/crashed-1.prg"

# --- Yes: the song comes back
start_after_crash $YES
save_song_as "$j_work/recovered.prg"
cmp -s "$j_work/crashed-1.prg" "$j_work/recovered.prg" || journey_fail "Yes did not bring the song back"
[ -z "$(xdotool search --onlyvisible --name '^Tutorial' 2>/dev/null)" ] || journey_fail "the quick-start window showed again"
journey_screenshot recovered
echo "Yes: the song came back"

# --- No: the empty song, the crashed backup beside
# PLAY; a click the busy program let pass is given again.
journey_click $PLAY_BUTTON
journey_record 2 "$j_work/heard.raw"
$measure "$j_work/heard.raw" >/dev/null || journey_click $PLAY_BUTTON
heard "the recovered song played"
journey_kill
cp "$backup" "$j_work/crashed-2.prg"
grep -q '^PLUGIN;END;' "$j_work/crashed-2.prg" || journey_fail "the second crash left no song in backup.prg"
start_after_crash $NO
cmp -s "$j_work/crashed-2.prg" "$j_work/base/backup-previous.prg" || journey_fail "No did not keep the crashed backup"
save_song_as "$j_work/declined.prg"
grep -q '^PLUGIN;' "$j_work/declined.prg" && journey_fail "No loaded a song"
grep -q '^PLUGIN;' "$backup" && journey_fail "backup.prg still holds the crashed song after No"
journey_screenshot declined
echo "No: an empty song, the crashed backup kept as backup-previous.prg"
journey_close
echo "crash and recover: passed"
