#!/usr/bin/env python3
"""Measures what the null sink's monitor heard: raw 16-bit little-endian stereo at 44100 Hz, as
parec --raw writes it.

  listen.py level RAW [--tempo BPM] [--tolerance PC] [--min-level DBFS] [--excerpt WAV]
                      [--excerpt-seconds S]
      The level of the sound, and its tempo. Exit 1 when the recording is silent or quieter than
      --min-level, or when the tempo found in it is more than --tolerance per cent away from
      --tempo. The excerpt keeps the first seconds of sound.
  listen.py onsets RAW --expect T0,T1,.. --period P [--excerpt WAV]
      The gaps between the note onsets heard are those between the expected times (seconds
      within a period that repeats); the excerpt keeps two periods from the first onset.
  listen.py balance RAW
      The level of each channel: prints "balance LEFT RIGHT" (dBFS RMS) for a script to compare.
      Exit 2 for no sound.
  listen.py gaps RAW [--skip S] [--gap MS]
      Dropouts: runs of digital silence of at least MS milliseconds inside the sound, after
      the first S seconds; the level and the runs found are printed. Exit 1 for dropouts, 2 for
      no sound.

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
HOP = 128  # samples between two values of the onset curve
WINDOW = 512  # samples of one short-time level
SILENT = 1e-4


def read_frames(path):
    """The recording's bytes (whole frames) and its samples, left and right interleaved."""
    data = array.array("h")
    with open(path, "rb") as f:
        raw = f.read()
    raw = raw[: len(raw) - len(raw) % 4]
    data.frombytes(raw)
    if sys.byteorder != "little":
        data.byteswap()
    return raw, data


def write_excerpt(path, data, first_frame, seconds):
    part = data[2 * first_frame : 2 * (first_frame + int(seconds * RATE))]
    if sys.byteorder != "little":
        part = array.array("h", part)
        part.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(part.tobytes())


def silent_runs(raw, gap_frames, begin=0):
    """Runs of digital silence (both channels 0) of gap_frames or more inside the sound, from byte
    `begin` on: what a dropout leaves in the sink. Returns the sound's first and end byte (counted
    from `begin`) and the runs as (second, length in seconds)."""
    body = raw[begin:]
    zero = b"\0" * (4 * gap_frames)
    start = len(body) - len(body.lstrip(b"\0"))
    stop = len(body.rstrip(b"\0"))
    runs = []
    at = body.find(zero, start, stop)
    while at >= 0:
        end = at + len(zero)
        while end < stop and body[end] == 0:
            end += 1
        runs.append(((begin + at) / 4 / RATE, (end - at) / 4 / RATE))
        at = body.find(zero, end, stop)
    return start, stop, runs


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


def level_command(args):
    raw, data = read_frames(args.raw)
    mono = [(data[2 * i] + data[2 * i + 1]) / 65536.0 for i in range(len(data) // 2)]
    first = next((i for i, x in enumerate(mono) if abs(x) > SILENT), len(mono))
    sound = mono[first:]
    ok = True
    if not sound:
        print("level: silence (%.1f s recorded)" % (len(mono) / RATE))
        return 1
    rms = math.sqrt(sum(x * x for x in sound) / len(sound))
    peak = max(abs(x) for x in sound)
    print(
        "level: RMS %.1f dBFS, peak %.1f dBFS over %.1f s of sound (%.2f s of silence first)"
        % (db(rms), db(peak), len(sound) / RATE, first / RATE)
    )
    _, _, runs = silent_runs(raw, int(0.02 * RATE))
    print("gaps: %d runs of digital silence of 20 ms or more inside the sound" % len(runs))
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
        print(
            "onsets: %d, %.0f %% of the intervals between them on the sixteenth-note grid"
            % (len(onsets), 100 * on_grid_share(onsets, bpm))
        )
        if abs(off) > args.tolerance:
            print("FAILED: the tempo is not the song's")
            ok = False
    return 0 if ok else 1


def envelope(data, window):
    """RMS of the channels' mean over windows of `window` frames."""
    out = []
    frames = len(data) // 2
    for start in range(0, frames - window + 1, window):
        block = data[2 * start : 2 * (start + window)]
        s = 0.0
        for i in range(0, len(block), 2):
            m = (block[i] + block[i + 1]) * 0.5
            s += m * m
        out.append(math.sqrt(s / window) / 32768.0)
    return out


def find_onsets(env, hop):
    loud = max(env) if env else 0.0
    onsets = []
    floor = 0.08 * loud
    last = -1e9
    for i in range(4, len(env)):
        before = max(env[i - 4 : i - 1])
        if env[i] > floor and env[i] > 2.0 * before + 1e-4 and (i - last) * hop > 0.08:
            # The onset is where the rise starts: the first window of it.
            j = i
            while j > 0 and env[j - 1] > 2.0 * before + 1e-4:
                j -= 1
            onsets.append(j * hop)
            last = i
    return onsets, loud


def onsets_command(args):
    _, data = read_frames(args.raw)
    window = 220  # 5 ms
    hop = window / RATE
    env = envelope(data, window)
    onsets, loud = find_onsets(env, hop)
    expect = [float(t) for t in args.expect.split(",")]
    period = args.period
    tol = 0.05
    print("heard: loudest 5 ms RMS %.4f, %d onsets at %s" % (loud, len(onsets), ", ".join("%.3f" % t for t in onsets)))
    if loud < 0.01 or len(onsets) < len(expect):
        print("too quiet or too few notes")
        return 1

    # Each gap between two onsets heard is the file's gap between those notes (the last note
    # to the first of the next period included): a missing or extra note breaks the chain. Gaps
    # are compared one by one, so a late block of a busy machine moves no more than one.
    gaps = [expect[k + 1] - expect[k] for k in range(len(expect) - 1)] + [period - expect[-1] + expect[0]]
    heard = [onsets[i + 1] - onsets[i] for i in range(len(onsets) - 1)]
    best = None
    for k in range(len(gaps)):
        errors = [abs(h - gaps[(k + i) % len(gaps)]) for i, h in enumerate(heard)]
        worst = max(errors) if errors else 0.0
        if best is None or worst < best[0]:
            best = (worst, k, errors)
    worst, first, errors = best
    bad = [onsets[i + 1] for i, e in enumerate(errors) if e > tol]
    print("gaps between onsets off the file's by at most %.1f ms" % (worst * 1000))
    if args.excerpt:
        write_excerpt(args.excerpt, data, max(int(onsets[0] * RATE) - RATE // 20, 0), 2 * period)
        print("excerpt %s" % args.excerpt)
    if bad:
        print("not the expected rhythm at %s" % ", ".join("%.3f" % t for t in bad))
        return 1
    return 0


def gaps_command(args):
    raw, data = read_frames(args.raw)
    frames = len(data) // 2
    skip = int(args.skip * RATE) * 4
    start, stop, runs = silent_runs(raw, int(args.gap * RATE / 1000), skip)
    peak = max((abs(v) for v in data[:: 997]), default=0)
    print(
        "heard %.1f s, sound from %.1f s to %.1f s, peak %.3f; %d silent runs of %g ms or more%s"
        % (
            frames / RATE,
            (skip + start) / 4 / RATE,
            (skip + stop) / 4 / RATE,
            peak / 32768.0,
            len(runs),
            args.gap,
            (": " + ", ".join("%.2f s (%.0f ms)" % (t, d * 1000) for t, d in runs[:20])) if runs else "",
        )
    )
    if stop - start < 4 * RATE:
        print("no sound")
        return 2
    return 1 if runs else 0


def balance_command(args):
    _, data = read_frames(args.raw)
    left, right = data[0::2], data[1::2]
    if not any(left) and not any(right):
        print("balance: silence")
        return 2

    def rms(channel):
        return math.sqrt(sum((x / 32768.0) ** 2 for x in channel) / len(channel))

    print("balance %.2f %.2f" % (max(db(rms(left)), -120.0), max(db(rms(right)), -120.0)))
    return 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    v = sub.add_parser("level")
    v.add_argument("raw")
    v.add_argument("--tempo", type=float)
    v.add_argument("--tolerance", type=float, default=1.5, help="per cent")
    v.add_argument("--min-level", type=float, default=-45.0, help="dBFS RMS")
    v.add_argument("--excerpt")
    v.add_argument("--excerpt-seconds", type=float, default=4.0)
    o = sub.add_parser("onsets")
    o.add_argument("raw")
    o.add_argument("--expect", required=True)
    o.add_argument("--period", type=float, required=True)
    o.add_argument("--excerpt")
    g = sub.add_parser("gaps")
    g.add_argument("raw")
    g.add_argument("--skip", type=float, default=0.0)
    g.add_argument("--gap", type=float, default=5.0)
    b = sub.add_parser("balance")
    b.add_argument("raw")
    args = parser.parse_args()
    commands = {"level": level_command, "onsets": onsets_command, "gaps": gaps_command, "balance": balance_command}
    return commands[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
