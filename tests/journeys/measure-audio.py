#!/usr/bin/env python3
"""Measures a recording of the program's output (raw 16-bit little-endian stereo at 44100 Hz, as
parec --raw writes it): its level, its onsets and the tempo they give.

  measure-audio.py RAW [--tempo BPM] [--min-level DBFS] [--excerpt WAV] [--excerpt-seconds S]

Fails (exit 1) when the recording is silent or quieter than --min-level, or when the tempo found
in it is more than --tolerance per cent away from --tempo. --excerpt keeps the first seconds of
sound as a WAV file, to be heard.

The tempo: an onset curve (the rise of the short-time RMS level every 128 samples, so that loud
hits weigh more than soft ones), its autocorrelation, and the beat period between 80 and 160 BPM
whose one, two and four beats correlate best; refined on the lag of four beats. The onsets are
the peaks of that curve; the share of intervals between them that fall on the sixteenth-note
grid of the tempo is reported.
"""
import argparse
import array
import math
import sys
import wave

RATE = 44100
HOP = 128     # samples between two values of the onset curve
WINDOW = 512  # samples of one short-time level
SILENT = 1e-4


def read_raw(path):
    data = array.array("h")
    with open(path, "rb") as f:
        raw = f.read()
    data.frombytes(raw[: len(raw) // 4 * 4])
    if sys.byteorder != "little":
        data.byteswap()
    return data


def db(x):
    return 20 * math.log10(x) if x > 0 else float("-inf")


def onset_curve(mono):
    squares = [0.0]
    for x in mono:
        squares.append(squares[-1] + x * x)
    level = [math.sqrt((squares[k + WINDOW] - squares[k]) / WINDOW) for k in range(0, len(mono) - WINDOW, HOP)]
    rise = [0.0] + [max(0.0, level[i] - level[i - 1]) for i in range(1, len(level))]
    # Smoothed over seven values, so that where an onset falls between two values matters little.
    return [sum(rise[max(0, i - 3): i + 4]) / 7 for i in range(len(rise))]


def autocorrelation(curve, max_lag):
    mean = sum(curve) / len(curve)
    z = [c - mean for c in curve]
    n = len(z)
    a = [sum(z[i] * z[i + lag] for i in range(n - lag)) / (n - lag) for lag in range(max_lag)]
    return [x / a[0] for x in a] if a[0] > 0 else [0.0] * max_lag


def tempo_of(curve):
    frames = RATE / HOP
    a = autocorrelation(curve, min(len(curve) - 2, int(3.2 * frames)))

    def at(lag):
        i = int(lag)
        if i + 1 >= len(a):
            return 0.0
        f = lag - i
        return a[i] * (1 - f) + a[i + 1] * f

    candidates = [b / 10 for b in range(800, 1601)]
    bpm = max(candidates, key=lambda b: at(60 * frames / b) + at(120 * frames / b) + at(240 * frames / b))
    # The peak near four beats, between frames by a parabola.
    centre = int(round(240 * frames / bpm))
    if centre + 6 >= len(a):
        return bpm
    j = max(range(centre - 4, centre + 5), key=lambda k: a[k])
    y0, y1, y2 = a[j - 1], a[j], a[j + 1]
    bend = y0 - 2 * y1 + y2
    offset = 0.5 * (y0 - y2) / bend if bend else 0.0
    return 240 * frames / (j + offset)


def onsets_of(curve):
    mean = sum(curve) / len(curve)
    sd = math.sqrt(sum((c - mean) ** 2 for c in curve) / len(curve))
    reach = int(0.04 * RATE / HOP)
    return [i * HOP / RATE for i in range(len(curve))
            if curve[i] > mean + sd and curve[i] == max(curve[max(0, i - reach): i + reach + 1])]


def on_grid_share(onsets, bpm):
    step = 15.0 / bpm
    intervals = [b - a for a, b in zip(onsets, onsets[1:])]
    if not intervals:
        return 0.0
    near = [d for d in intervals if abs(d / step - round(d / step)) * step < 0.012]
    return len(near) / len(intervals)


def silent_gaps(sound, shortest=0.02):
    """Runs of digital silence of `shortest` seconds or more: what a dropout leaves in the sink."""
    gaps, run = 0, 0
    for x in sound:
        if abs(x) > SILENT:
            run = 0
            continue
        run += 1
        if run == int(shortest * RATE):
            gaps += 1
    return gaps


def write_excerpt(path, data, first_frame, seconds):
    part = data[2 * first_frame: 2 * (first_frame + int(seconds * RATE))]
    if sys.byteorder != "little":
        part = array.array("h", part)
        part.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(part.tobytes())


def main():
    p = argparse.ArgumentParser()
    p.add_argument("raw")
    p.add_argument("--tempo", type=float)
    p.add_argument("--tolerance", type=float, default=1.5, help="per cent")
    p.add_argument("--min-level", type=float, default=-45.0, help="dBFS RMS")
    p.add_argument("--excerpt")
    p.add_argument("--excerpt-seconds", type=float, default=4.0)
    args = p.parse_args()

    data = read_raw(args.raw)
    mono = [(data[2 * i] + data[2 * i + 1]) / 65536.0 for i in range(len(data) // 2)]
    first = next((i for i, x in enumerate(mono) if abs(x) > SILENT), len(mono))
    sound = mono[first:]
    ok = True
    if not sound:
        print("level: silence (%.1f s recorded)" % (len(mono) / RATE))
        return 1
    rms = math.sqrt(sum(x * x for x in sound) / len(sound))
    peak = max(abs(x) for x in sound)
    print("level: RMS %.1f dBFS, peak %.1f dBFS over %.1f s of sound (%.2f s of silence first)"
          % (db(rms), db(peak), len(sound) / RATE, first / RATE))
    print("gaps: %d runs of digital silence of 20 ms or more after the first sound" % silent_gaps(sound))
    if db(rms) < args.min_level:
        print("FAILED: quieter than %.1f dBFS" % args.min_level)
        ok = False
    if args.excerpt:
        write_excerpt(args.excerpt, data, first, args.excerpt_seconds)
        print("excerpt: %s (%.1f s)" % (args.excerpt, min(args.excerpt_seconds, len(sound) / RATE)))
    if args.tempo and len(sound) < 3 * RATE:
        print("FAILED: too little sound to find a tempo in")
        ok = False
    elif args.tempo:
        curve = onset_curve(sound)
        bpm = tempo_of(curve)
        off = 100.0 * (bpm - args.tempo) / args.tempo
        onsets = onsets_of(curve)
        print("tempo: %.2f BPM measured, %.2f BPM expected (%+.2f %%)" % (bpm, args.tempo, off))
        print("onsets: %d, %.0f %% of the intervals between them on the sixteenth-note grid"
              % (len(onsets), 100 * on_grid_share(onsets, bpm)))
        if abs(off) > args.tolerance:
            print("FAILED: the tempo is not the song's")
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
