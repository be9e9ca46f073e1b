#!/usr/bin/env bash
# waveOut into the PulseAudio null sink: records the sink's monitor while the test program
# plays a beat pattern, then lets the program measure the recording.
# Usage: waveout-capture.sh WINE_RUN TEST_EXE [SUITE]   (PulseAudio started by scripts/services.sh)
# SUITE (default WaveOutCapture) names the test suite whose Play and Analyze run.
set -u
wine_run=$1
exe=$2
suite=${3:-WaveOutCapture}
if ! pactl info >/dev/null 2>&1; then
  echo "waveout-capture: no PulseAudio server (start it with kova_start_pulse)" >&2
  exit 1
fi
# As the program's launcher does: wine's stream keeps more at the server, so a short stall of the
# playing process on a busy machine is not heard as a gap.
export PULSE_LATENCY_MSEC=${PULSE_LATENCY_MSEC:-80}
capture=$(mktemp /tmp/kova-waveout.XXXXXX)
parec -d kova_null.monitor --format=s16le --rate=44100 --channels=2 --latency-msec=20 >"$capture" &
rec=$!
sleep 0.5
"$wine_run" "$exe" --gtest_filter=$suite.Play
play=$?
sleep 0.5
kill "$rec" 2>/dev/null
wait "$rec" 2>/dev/null
if [ $play -ne 0 ]; then
  rm -f "$capture"
  exit $play
fi
KOVA_WAVEOUT_CAPTURE="Z:${capture//\//\\}" "$wine_run" "$exe" --gtest_filter=$suite.Analyze
rc=$?
rm -f "$capture"
exit $rc
