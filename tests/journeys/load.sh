#!/usr/bin/env bash
# Load: a song of 32 strips of our plug-ins (drums, synthesizers, samplers; a reverb on a send,
# flangers on inserts) plays for KOVA_LOAD_SECONDS (default 120; the full run is 600) while the
# null sink's monitor is recorded and the program's memory is sampled. The program must neither
# end nor hang, its memory may not grow beyond a small bound once the song plays, and it may
# report no dropout (its output device never ran dry) unless other work kept every CPU of the
# machine busy meanwhile. Runs of digital silence heard at the sink are counted too; with
# KOVA_LOAD_STRICT=1 any dropout or silence fails the run (a machine busy with other work drops
# sound between wine and the sound server whatever the program does). The autosave runs
# every minute meanwhile: it writes the whole song and no block of the render is held off for it
# (the program's own count of blocks held off while playing stays 0).
#   load.sh BASE_FOLDER WORK_FOLDER POSTER
source "$(dirname "$0")/journey.sh"
journey_setup "$1" "$2" "$3"
rm -f "$2"-[0-9]*.png
journey_returning_user
journey_wine reg add 'HKCU\Software\KOVASequencer\Settings' /v BackupTime /t REG_DWORD /d 1 /f >/dev/null
seconds=${KOVA_LOAD_SECONDS:-120}
grow_limit_kb=${KOVA_LOAD_GROWTH_KB:-16384}
readonly OPEN=32933 SAVE_AS=32932 PLAY_BUTTON="33 88"

# --- the song: eight groups of four strips.
song=$j_work/load.prg
drums='PATTERN_NOTES;0;16;0;0.0000;36;0.5000;120;1.0000;50;0.2500;60;2.0000;49;0.5000;80;3.0000;50;0.2500;60;4.0000;36;0.5000;120;4.0000;42;0.5000;100;5.0000;50;0.2500;60;6.0000;49;0.5000;80;7.0000;50;0.2500;60;8.0000;36;0.5000;120;9.0000;50;0.2500;60;10.0000;49;0.5000;80;11.0000;50;0.2500;60;12.0000;36;0.5000;120;12.0000;42;0.5000;100;13.0000;50;0.2500;60;14.0000;49;0.5000;80;15.0000;50;0.2500;60;'
bass='PATTERN_NOTES;0;16;0;0.0000;36;1.0000;110;2.0000;36;1.0000;110;6.0000;36;1.0000;110;10.0000;39;1.0000;110;14.0000;41;1.0000;110;'
chords='PATTERN_NOTES;0;16;0;2.0000;60;1.5000;90;2.0000;63;1.5000;90;2.0000;67;1.5000;90;8.5000;60;1.5000;90;8.5000;63;1.5000;90;8.5000;67;1.5000;90;14.0000;60;1.5000;90;14.0000;63;1.5000;90;14.0000;67;1.5000;90;'
pad='PATTERN_NOTES;0;16;0;0.0000;48;16.0000;80;0.0000;55;16.0000;80;0.0000;63;16.0000;80;'
strip() { # plug-in title level notes extra-records...
  local plugin=$1 title=$2 level=$3 notes=$4
  shift 4
  printf 'PLUGIN;\\%s;\r\nTITLE;%s;\r\nLEVEL;%s;\r\n' "$plugin" "$title" "$level"
  local r
  for r in "$@"; do printf '%s\r\n' "$r"; done
  printf 'PATTERNSELECTED;0;\r\nPATTERNS;START;\r\nSTEPNUMBER_MODE;65;1;0.0000;\r\n%s\r\nPATTERNS;END;\r\n' "$notes"
  printf 'PLUGIN;END;\r\n'
}
{
  printf 'VERSION;1.5;\r\nTEMPO;124.000000;\r\nMASTER_LEVEL;90.000000;\r\nPLAYLIST_STEP_NUMBER;64;\r\n'
  printf 'SONG_MODE;0.000000;\r\nLOOP_ON;0.000000;\r\nLOOP_START;0;\r\nLOOP_END;4;\r\n'
  for g in 1 2 3 4 5 6 7 8; do
    strip 'PluginInstruments\KovaDrums.dll' "Drums $g" 40.0000 "$drums"
    strip 'PluginInstruments\KovaSynthI.dll' "Bass $g" 40.0000 "$bass" "PLUGIN_PRESET;START;" \
      "PRESET_INDEX;$((50 + g));" "PRESET;END;"
    strip 'PluginInstruments\KovaSynthI.dll' "Chords $g" 35.0000 "$chords" "EFFECT1_ON;1.0000;" \
      "EFFECT1_LEVEL;60.0000;" "INSERT1_PLUGIN;\\PluginEffects\\KovaFlanger.dll;" "INSERT1_ON;1.0000;" \
      "PLUGIN_PRESET;START;" "PRESET_INDEX;$((20 + g));" "PRESET;END;"
    if [ $((g % 2)) = 0 ]; then
      strip 'PluginInstruments\KovaSampler.dll' "Sampler $g" 40.0000 "$bass"
    else
      strip 'PluginInstruments\KovaSynthI.dll' "Pad $g" 30.0000 "$pad" "EFFECT1_ON;1.0000;" \
        "EFFECT1_LEVEL;80.0000;" "PLUGIN_PRESET;START;" "PRESET_INDEX;$((30 + g));" "PRESET;END;"
    fi
  done
  printf 'EFFECT_1;\\PluginEffects\\KovaReverb.dll;\r\n'
} >"$song"

journey_start
journey_answer "open $(journey_winpath "$song")"
journey_command $OPEN
journey_answers_taken "open the song"
journey_answer "save $(journey_winpath "$j_work/loaded.prg")"
journey_command $SAVE_AS
journey_answers_taken "save as"
strips=$(grep -ac '^PLUGIN;END;' "$j_work/loaded.prg" || true)
[ "$strips" = 32 ] || journey_fail "the song has $strips strips, not 32"
journey_screenshot song-open

# The program's own process: the wine process of KovaStudio.exe that start.sh became.
grep -qa 'KovaStudio.exe' "/proc/$j_pid/cmdline" || journey_fail "no KovaStudio.exe process at $j_pid"
# Microseconds some task of the machine waited for a CPU (empty where the kernel does not tell).
cpu_waited_us() { awk '/^some/ { sub("total=", "", $5); print $5 }' /proc/pressure/cpu 2>/dev/null || true; }
# Empty when the machine had CPUs to spare while the song played, else how busy it was.
machine_busy() { # waited0 elapsed
  local w1
  w1=$(cpu_waited_us)
  if [ -n "$1" ] && [ -n "$w1" ]; then
    awk -v w=$((w1 - $1)) -v s="$2" 'BEGIN { p = 100 * w / (s * 1e6); if (p >= 5) printf "tasks waited for a CPU %.0f%% of the time", p }'
  else
    awk -v n="$(nproc)" '{ if ($1 >= n) printf "load average %s on %d cores", $1, n }' /proc/loadavg
  fi
}
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$j_pid/status"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$j_pid/stat"; }

backup=$j_base/backup.prg
backup_stamp() { stat -c %y "$backup" 2>/dev/null || echo none; }
stamp=$(backup_stamp)
autosaves=0
journey_record_start "$j_work/load.raw"
journey_click $PLAY_BUTTON
# The pointer leaves PLAY: the info line shows the program's CPU figure again, not PLAY's help.
xdotool mousemove --window "$j_win" 700 650
start=$(date +%s)
ticks0=$(cpu_ticks)
waited0=$(cpu_waited_us)
# The memory once the song has played a while (plug-ins and buffers in place).
sleep 20
rss_start=$(rss_kb)
rss_peak=$rss_start
samples=$j_work/memory.txt
: >"$samples"
shot=1
while [ $(($(date +%s) - start)) -lt "$seconds" ]; do
  sleep 5
  kill -0 "$j_pid" 2>/dev/null || journey_fail "the program is gone (crash) after $(($(date +%s) - start)) s"
  rss=$(rss_kb)
  echo "$(($(date +%s) - start)) $rss" >>"$samples"
  [ "$rss" -gt "$rss_peak" ] && rss_peak=$rss
  if [ "$(backup_stamp)" != "$stamp" ]; then
    stamp=$(backup_stamp)
    autosaves=$((autosaves + 1))
  fi
  # The main window answers, and its picture (CPU figure) now and then.
  if [ $(($(date +%s) - start)) -ge $((shot * seconds / 3)) ]; then
    journey_alive "playing"
    journey_screenshot "playing-$shot"
    shot=$((shot + 1))
  fi
done
rss_end=$(rss_kb)
elapsed=$(($(date +%s) - start))
ticks1=$(cpu_ticks)
busy=$(machine_busy "$waited0" "$elapsed")
journey_screenshot playing-end
journey_click $PLAY_BUTTON
echo "load: $autosaves autosaves while the song played"
[ "$autosaves" -ge $((elapsed / 60 - 1)) ] || journey_fail "$autosaves autosaves in $elapsed s of play (one a minute)"
[ "$autosaves" = 0 ] || [ "$(grep -ac '^PLUGIN;END;' "$backup" || true)" = 32 ] ||
  journey_fail "the autosave does not hold the 32 strips"
journey_record_stop
hz=$(getconf CLK_TCK)
echo "load: ${elapsed} s of 32 strips; memory (VmRSS) start ${rss_start} kB, peak ${rss_peak} kB, end ${rss_end} kB;" \
  "process CPU $(awk -v t=$((ticks1 - ticks0)) -v hz="$hz" -v s="$elapsed" 'BEGIN { printf "%.1f", 100 * t / hz / s }')% of one core"
heard=0
python3 "$(dirname "$0")/listen.py" gaps "$j_work/load.raw" --skip 1 --gap 5 || heard=$?
[ $heard = 2 ] && journey_fail "the song was not heard"
if [ $heard = 1 ]; then
  [ "${KOVA_LOAD_STRICT:-0}" = 1 ] && journey_fail "dropouts heard"
  echo "load: dropouts heard (not fatal without KOVA_LOAD_STRICT=1)"
fi
rm -f "$j_work/load.raw"
[ $((rss_peak - rss_start)) -le "$grow_limit_kb" ] ||
  journey_fail "the memory grew by $((rss_peak - rss_start)) kB while playing (bound $grow_limit_kb kB)"
journey_close
# The program's own count of the times its output device ran dry (shown beside the CPU figure).
reported=$(grep -a '^log: audio dropouts: ' "$j_log" | tail -n1 | sed 's/.*: //' || true)
echo "load: dropouts reported by the program: ${reported:-0}"
if [ -n "$reported" ] && [ "$reported" != 0 ]; then
  # A machine with no CPU free stops the whole program now and then, whatever it does.
  { [ -z "$busy" ] || [ "${KOVA_LOAD_STRICT:-0}" = 1 ]; } && journey_fail "the program reported dropouts: $reported${busy:+ ($busy)}"
  echo "load: the machine was busy ($busy): dropouts not fatal without KOVA_LOAD_STRICT=1"
fi
# Blocks the render hold-off turned into silence while the song played (the autosave holds none).
held=$(grep -a '^log: blocks held off while playing: ' "$j_log" | tail -n1 | sed 's/.*: //' || true)
[ -n "$held" ] || journey_fail "the program did not log the blocks it held off"
echo "load: blocks held off while playing: $held"
[ "$held" = 0 ] || journey_fail "the render was held off for $held blocks while the song played"
echo "load: passed"
