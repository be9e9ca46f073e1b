#!/usr/bin/python3
"""Writes Standard MIDI Files with the distribution's MIDI library (mido) into a folder, each
beside a .notes file: the notes as the library plays them, one "start length key velocity" line
each, in steps (four to a quarter note) at 120 BPM, whatever tempo the file has."""
import sys

import mido

ENGINE_BPM = 120.0


def song_bass_melody():
    # Format 0, 96 ticks a beat: one track, running status, a note-on of velocity 0 as note-off,
    # a program change, controllers, pitch bend, a sysex and a track name.
    f = mido.MidiFile(type=0, ticks_per_beat=96)
    t = mido.MidiTrack()
    f.tracks.append(t)
    t.append(mido.MetaMessage("track_name", name="Bass melody", time=0))
    t.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(120), time=0))
    t.append(mido.Message("program_change", program=33, channel=0, time=0))
    t.append(mido.Message("control_change", control=7, value=100, channel=0, time=0))
    t.append(mido.Message("sysex", data=[0x7E, 0x7F, 0x09, 0x01], time=0))
    keys = [36, 43, 48, 46, 41, 36, 39, 43]
    for i, k in enumerate(keys):
        t.append(mido.Message("note_on", note=k, velocity=90 + i, channel=0, time=0 if i == 0 else 24))
        if i == 3:
            t.append(mido.Message("pitchwheel", pitch=2000, channel=0, time=12))
            t.append(mido.Message("note_on", note=k, velocity=0, channel=0, time=36))
        else:
            t.append(mido.Message("note_off", note=k, velocity=64, channel=0, time=48))
    return f


def song_band():
    # Format 1, 480 ticks a beat: a conductor track (name, time signature, 120 then 90 BPM at the
    # third bar), chords on channel 2 and a drum track on channel 10.
    f = mido.MidiFile(type=1, ticks_per_beat=480)
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage("track_name", name="Band", time=0))
    conductor.append(mido.MetaMessage("time_signature", numerator=4, denominator=4, time=0))
    conductor.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(120), time=0))
    conductor.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(90), time=480 * 8))
    f.tracks.append(conductor)
    chords = mido.MidiTrack()
    chords.append(mido.MetaMessage("track_name", name="Chords", time=0))
    gap = 0
    for root in (60, 57, 65, 67):
        triad = (root, root + 4, root + 7)
        for n, k in enumerate(triad):
            chords.append(mido.Message("note_on", note=k, velocity=80 + n, channel=1, time=gap if n == 0 else 0))
        for n, k in enumerate(triad):
            chords.append(mido.Message("note_off", note=k, channel=1, time=480 * 3 if n == 0 else 0))
        chords.append(mido.Message("control_change", control=64, value=0, channel=1, time=240))
        gap = 240
    f.tracks.append(chords)
    drums = mido.MidiTrack()
    drums.append(mido.MetaMessage("track_name", name="Drums", time=0))
    gap = 0
    for beat in range(16):
        for k in ((36, 42) if beat % 2 == 0 else (38, 42)):
            drums.append(mido.Message("note_on", note=k, velocity=120 if k != 42 else 70, channel=9, time=gap))
            gap = 0
        drums.append(mido.Message("note_off", note=36 if beat % 2 == 0 else 38, channel=9, time=120))
        drums.append(mido.Message("note_off", note=42, channel=9, time=0))
        gap = 360
    f.tracks.append(drums)
    return f


def song_fast():
    # Format 1, 960 ticks a beat, 140 BPM then 70 BPM: notes on both sides of the change,
    # overlapping notes of one key paired oldest first.
    f = mido.MidiFile(type=1, ticks_per_beat=960)
    conductor = mido.MidiTrack()
    conductor.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(140), time=0))
    conductor.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(70), time=960 * 4))
    f.tracks.append(conductor)
    lead = mido.MidiTrack()
    lead.append(mido.Message("note_on", note=72, velocity=100, channel=3, time=0))
    lead.append(mido.Message("note_on", note=72, velocity=90, channel=3, time=240))
    lead.append(mido.Message("note_off", note=72, channel=3, time=240))
    lead.append(mido.Message("note_off", note=72, channel=3, time=480))
    for i, k in enumerate([74, 76, 77, 79]):
        lead.append(mido.Message("note_on", note=k, velocity=100, channel=3, time=0 if i else 1920))
        lead.append(mido.Message("note_off", note=k, channel=3, time=480))
        lead.append(mido.Message("note_off", note=k, channel=3, time=0))  # a stray note-off
    lead.append(mido.Message("note_on", note=84, velocity=110, channel=3, time=960 * 2))
    lead.append(mido.Message("note_off", note=84, channel=3, time=960))
    f.tracks.append(lead)
    return f


def played_notes(f):
    """The notes in seconds as mido plays the file, paired by key and channel, oldest first."""
    notes = []
    pending = {}
    now = 0.0
    for msg in f:  # merged tracks, delta times in seconds with the file's tempo changes
        now += msg.time
        if msg.type == "note_on" and msg.velocity > 0:
            pending.setdefault((msg.channel, msg.note), []).append((now, msg.velocity))
        elif msg.type in ("note_off", "note_on"):
            ons = pending.get((msg.channel, msg.note))
            if ons:
                start, velocity = ons.pop(0)
                notes.append((start, now - start, msg.note, velocity))
    steps_per_second = ENGINE_BPM / 60.0 * 4.0
    return [(s * steps_per_second, l * steps_per_second, k, v) for s, l, k, v in notes]


def main():
    folder = sys.argv[1]
    for name, make in (("bass-melody", song_bass_melody), ("band", song_band), ("fast", song_fast)):
        f = make()
        f.save(f"{folder}/{name}.mid")
        # Read back: the notes come from the bytes the library wrote.
        with open(f"{folder}/{name}.notes", "w") as out:
            for s, l, k, v in played_notes(mido.MidiFile(f"{folder}/{name}.mid")):
                out.write(f"{s:.6f} {l:.6f} {k} {v}\n")


if __name__ == "__main__":
    main()
