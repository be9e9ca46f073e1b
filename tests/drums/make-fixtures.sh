#!/bin/bash
# Sample files for the reader tests, made with sox and lame: 0.1 s of a 440 Hz sine at 44100 Hz.
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
for bits in 8 16 24; do
  for ch in 1 2; do
    sox -n -r 44100 -b $bits -c $ch w${bits}c${ch}.wav synth 0.1 sine 440 vol 0.5
  done
done
for bits in 8 16 24; do
  sox -n --comment "" -r 44100 -b $bits -c 2 a${bits}c2.aiff synth 0.1 sine 440 vol 0.5
done
sox -n --comment "" -r 44100 -b 16 -c 1 a16c1.aiff synth 0.1 sine 440 vol 0.5
# sox's own comment chunk comes before the common chunk.
sox -n -r 44100 -b 16 -c 1 a16c1comt.aiff synth 0.1 sine 440 vol 0.5
# One second of stereo for the MP3: constant 128 kbit/s, no tag frame.
sox -n -r 44100 -b 16 -c 2 mp3src.wav synth 1.0 sine 440 vol 0.5
lame --quiet -t -b 128 --cbr mp3src.wav m128.mp3
sox -n -r 22050 -b 16 -c 1 mp3mono.wav synth 0.5 sine 440 vol 0.5
lame --quiet -t -b 32 --cbr -m m mp3mono.wav m32mono.mp3
# A first frame at 320 kbit/s followed by 128 kbit/s frames: a length estimate that is too short.
sox -n -r 44100 -b 16 -c 2 short.wav synth 0.1 sine 440 vol 0.5
lame --quiet -t -b 320 --cbr short.wav m320.mp3
cat m320.mp3 m128.mp3 > mixed.mp3
