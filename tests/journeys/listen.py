#!/usr/bin/env python3
"""Measures what the null sink's monitor heard (raw s16le, 44100 Hz, stereo).

  listen.py onsets RAW --expect T0,T1,.. --period P [--excerpt WAV]
      The gaps between the note onsets heard are those between the expected times (seconds
      within a period that repeats); the excerpt keeps two periods from the first onset.
  listen.py gaps RAW [--skip S] [--gap MS]
      Dropouts: runs of digital silence of at least MS milliseconds inside the sound, after
      the first S seconds; the level and the runs found are printed. Exit 1 for dropouts, 2 for
      no sound.
"""
import argparse
import array
import math
import sys
import wave

RATE = 44100


def read_frames(path):
    data = array.array("h")
    with open(path, "rb") as f:
        raw = f.read()
    raw = raw[: len(raw) - len(raw) % 4]
    data.frombytes(raw)
    if sys.byteorder != "little":
        data.byteswap()
    return raw, data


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
        first = int(onsets[0] * RATE) - RATE // 20
        first = max(first, 0)
        count = int(2 * period * RATE)
        with wave.open(args.excerpt, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(data[2 * first : 2 * (first + count)].tobytes())
        print("excerpt %s" % args.excerpt)
    if bad:
        print("not the expected rhythm at %s" % ", ".join("%.3f" % t for t in bad))
        return 1
    return 0


def gaps_command(args):
    raw, data = read_frames(args.raw)
    frames = len(data) // 2
    skip = int(args.skip * RATE) * 4
    gap_frames = int(args.gap * RATE / 1000)
    # The sound: from the first frame not silent after the skip to the last one.
    body = raw[skip:]
    zero = b"\0" * (4 * gap_frames)
    start = len(body) - len(body.lstrip(b"\0"))
    stop = len(body.rstrip(b"\0"))
    runs = []
    at = body.find(zero, start, stop)
    while at >= 0:
        end = at + len(zero)
        while end < stop and body[end] == 0:
            end += 1
        runs.append(((skip + at) / 4 / RATE, (end - at) / 4 / RATE))
        at = body.find(zero, end, stop)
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


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    o = sub.add_parser("onsets")
    o.add_argument("raw")
    o.add_argument("--expect", required=True)
    o.add_argument("--period", type=float, required=True)
    o.add_argument("--excerpt")
    g = sub.add_parser("gaps")
    g.add_argument("raw")
    g.add_argument("--skip", type=float, default=0.0)
    g.add_argument("--gap", type=float, default=5.0)
    args = parser.parse_args()
    return onsets_command(args) if args.command == "onsets" else gaps_command(args)


if __name__ == "__main__":
    sys.exit(main())
