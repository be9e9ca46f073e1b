#!/usr/bin/env bash
# A take recording with the recorder panel when the program is closed: it ends as STOP ends it,
# a complete WAV file at the chosen path (its sizes set, every second of it there, no temporary
# file left).
#   take.sh BASE_FOLDER WORK_FOLDER POSTER
source "$(dirname "$0")/journey.sh"
journey_setup "$1" "$2" "$3"
journey_returning_user
readonly RECORDER_FILE="268 47" RECORDER_START="324 48"
take=$j_work/take.wav

journey_start
journey_answer "save $(journey_winpath "$take")"
journey_click $RECORDER_FILE
journey_answers_taken "recorder file"
journey_click $RECORDER_START
t0=$(date +%s.%N)
for _ in $(seq 100); do
  [ -e "$take.tmp" ] && break
  sleep 0.05
done
[ -e "$take.tmp" ] || journey_fail "START began no take ($take.tmp)"
sleep 3
journey_screenshot recording
journey_close
took=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
[ ! -e "$take.tmp" ] || journey_fail "the take's temporary file is left: $(ls -l "$j_work")"
[ -s "$take" ] || journey_fail "the take was not finished when the program closed: $(ls -l "$j_work")"
python3 - "$take" "$took" <<'PY' || journey_fail "the take is not a complete WAV file"
import struct, sys
b = open(sys.argv[1], "rb").read()
riff, = struct.unpack_from("<I", b, 4)
rate, = struct.unpack_from("<I", b, 24)
data, = struct.unpack_from("<I", b, 42)
seconds = data / 4 / rate
print("take: %.2f s of %d Hz kept at the close (recording ran for %s s)" % (seconds, rate, sys.argv[2]))
ok = b[:4] == b"RIFF" and b[38:42] == b"data" and riff == len(b) - 8 and data == len(b) - 46
sys.exit(0 if ok and 2.5 <= seconds <= float(sys.argv[2]) + 1 else 1)
PY
echo "take: passed"
