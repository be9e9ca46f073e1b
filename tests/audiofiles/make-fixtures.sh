#!/bin/bash
# Sound files for the host's reader tests, made with sox and lame. Each MP3 has its source WAV
# beside it (same name, .wav) and the raw 16-bit samples of every WAV (.raw) as sox reads them.
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
# WAV: 16-bit mono and stereo (accepted), other depths, float and six channels (refused).
sox -n -r 44100 -b 16 -c 1 w16c1.wav synth 0.25 sine 440 vol 0.5
sox -n -r 44100 -b 16 -c 2 w16c2.wav synth 0.25 sine 440 sine 660 vol 0.5
sox -n -r 44100 -b 8 -c 1 w8c1.wav synth 0.1 sine 440 vol 0.5
sox -n -r 44100 -b 24 -c 2 w24c2.wav synth 0.1 sine 440 vol 0.5
sox -n -r 44100 -e floating-point -b 32 -c 1 wf32c1.wav synth 0.1 sine 440 vol 0.5
sox -n -r 44100 -b 16 -c 6 w16c6.wav synth 0.1 sine 440 vol 0.5
for f in w16c1 w16c2; do sox $f.wav -t raw -e signed -b 16 -L $f.raw; done

# MP3 sources: a 440 Hz tone on the left and 660 Hz on the right, 2 s.
sox -n -r 44100 -b 16 -c 2 cbr.wav synth 2.0 sine 440 sine 660 vol 0.5
lame --quiet -t -b 128 --cbr cbr.wav cbr.mp3
sox -n -r 48000 -b 16 -c 2 cbr48.wav synth 6.0 sine 440 sine 660 vol 0.5
lame --quiet -t -b 128 --cbr cbr48.wav cbr48.mp3
sox -n -r 44100 -b 16 -c 1 mono.wav synth 2.0 sine 440 vol 0.5
lame --quiet -t -b 64 --cbr -m m mono.wav mono.mp3
# Variable bit rate starting loud and busy (a high first bit rate), then a quiet tone: a length
# estimated from the first frame would cut most of it.
sox -n -r 44100 -b 16 -c 2 busy.wav synth 0.3 whitenoise vol 0.5
sox -n -r 44100 -b 16 -c 2 calm.wav synth 3.7 sine 440 sine 660 vol 0.1
sox busy.wav calm.wav vbr.wav
lame --quiet -t -V 2 vbr.wav vbr.mp3
# Without the bit reservoir every frame stands alone (frames are repeated by the tests).
lame --quiet -t -b 128 --cbr --nores cbr.wav nores.mp3
cp cbr.mp3 capital.MP3
# The same sound behind an ID3v2 tag holding a picture, and without it (both with the encoder's
# info frame).
convert -seed 8 -size 400x300 plasma: art.png
lame --quiet cbr.wav plain.mp3
lame --quiet --ti art.png cbr.wav tagged.mp3
