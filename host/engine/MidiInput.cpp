/*
 * Unpacks and queues driver messages, converts millisecond times to steps or block frames, and
 * decides which strips a message reaches. Route first serves the preset trigger, then gathers the
 * targets while offering controllers to the balls, and finally handles notes or the other channel
 * messages for those targets. It changes no strip itself but reports each decision to the sink.
 * Between calls it keeps the note-ons being recorded, so a later note-off can complete them.
 */
#include "host/engine/MidiInput.h"

#include <climits>
#include <cmath>

namespace {
CHandoffQueue<MidiInMessage, kMidiInQueueSize> midiInQueue;

// Channel 1 is OMNI. Channel 0 matches nothing, because Route passes 2 to 17 here.
bool Listens(int32_t stripChannel, int32_t channel) { return stripChannel == channel || stripChannel == 1; }
} // namespace

MidiInMessage MakeMidiInMessage(uint32_t param1, uint32_t param2, uint32_t now)
{
    MidiInMessage m;
    m.param1 = param1;
    m.param2 = param2;
    // The bytes are packed from the low end: 0x643C90 gives status 0x90, key 0x3C (60) and
    // velocity 0x64 (100).
    m.status = param1 & 0xFF;
    m.data1 = (param1 >> 8) & 0xFF;
    m.data2 = (param1 >> 16) & 0xFF;
    m.time = now;
    return m;
}

bool PushMidiInMessage(const MidiInMessage& m) { return midiInQueue.Push(m); }
bool PopMidiInMessage(MidiInMessage& m) { return midiInQueue.Pop(m); }
size_t MidiInQueueCount() { return midiInQueue.Count(); }

float MillisecondsToSteps(uint32_t from, uint32_t to, float tempo, int32_t stepsPerBeat)
{
    int32_t elapsed = (int32_t)(to - from); // the wrapping clock: a signed difference
    // Written as a negation so that a NaN tempo is refused too.
    if (elapsed <= 0 || !(tempo > 0.0f) || stepsPerBeat < 1)
        return 0.0f;
    // Elapsed seconds over seconds per step: 500 ms at tempo 120 with 4 steps per beat is 0.5 /
    // 0.125 = 4 steps.
    return (float)((elapsed / 1000.0f) / ((60.0f / tempo) / (float)stepsPerBeat));
}

int32_t LiveEventOffset(uint32_t now, uint32_t receiveTime, int32_t blockSize, int32_t sampleRate)
{
    if (blockSize < 1)
        return 0;
    // Widened to 64 bits, since elapsed times the sample rate soon exceeds 32 bits.
    int64_t elapsed = (int32_t)(now - receiveTime);
    // With 512 frames at 44100 Hz, 5 ms ago gives 512 - 220 = 292. An event received just now
    // gives 512 and is held to 511, and one 20 ms old gives -370 and plays at 0.
    int64_t offset = (int64_t)blockSize - elapsed * (int64_t)sampleRate / 1000;
    if (offset < 0)
        offset = 0;
    if (offset > blockSize - 1)
        offset = blockSize - 1;
    return (int32_t)offset;
}

void CMidiRouter::Route(const MidiInMessage& m, const std::vector<MidiRouteStrip>& strips,
                        const MidiPresetTrigger& preset, const MidiRouteClock& clock, IMidiRouteSink& sink)
{
    // Channel messages only; data bytes are masked to 7 bits.
    if (m.status - 0x80u > 0x6Fu)
        return;
    const int32_t type = (int32_t)(m.status & 0xF0);
    // The channel nibble 0..15 becomes 2..17, leaving 0 for off and 1 for OMNI.
    const int32_t channel = (int32_t)(m.status & 0x0F) + 2;
    const int32_t data1 = (int32_t)(m.data1 & 0x7F);
    const int32_t data2 = (int32_t)(m.data2 & 0x7F);
    targets.clear();

    // Handled before any strip is looked at, so a preset can be chosen even when no strip listens.
    if (preset.channel == channel || preset.channel == 1) {
        if (!preset.byProgramChange && type == 0x90) {
            // The base note is a setting from outside: a difference beyond 32 bits triggers nothing.
            const int64_t chosen = (int64_t)data1 - preset.baseNote;
            // With base note 36, key 40 chooses preset 4 and key 30 gives -6; the range is not
            // checked here.
            if (chosen >= INT32_MIN && chosen <= INT32_MAX)
                sink.PresetTrigger((int32_t)chosen);
        }
        else if (preset.byProgramChange && type == 0xC0)
            sink.PresetTrigger(data1);
    }

    // Once a listening strip shows its keyboard, the message goes only to strips with a keyboard
    // shown.
    bool keyboardFocus = false;
    for (const MidiRouteStrip& s : strips)
        if (s.keyboardOn && Listens(s.channel, channel))
            keyboardFocus = true;

    for (int i = 0; i < (int)strips.size(); ++i) {
        const MidiRouteStrip& s = strips[i];
        if (!s.loaded)
            continue;
        if (Listens(s.channel, channel) && (!keyboardFocus || s.keyboardOn))
            targets.push_back(i);
        // Placed outside the channel test and ahead of the empty-targets return, because balls
        // have channels of their own.
        if (type == 0xB0)
            sink.BallController(i, channel, data1, data2);
    }
    if (targets.empty())
        return;

    const float recStep = MillisecondsToSteps(clock.patternStartTime, m.time, clock.tempo, clock.stepsPerBeat);
    auto passes = [](const MidiRouteStrip& s, int32_t key, int32_t& out) {
        // The range test uses the key as played and the transposed key must still be a MIDI note.
        // Key 120 with transpose 12 gives 132, so out is -1 and the key does not pass.
        const int64_t shifted = (int64_t)key + s.transpose;
        out = shifted >= 0 && shifted <= 127 ? (int32_t)shifted : -1;
        return s.keyFrom <= key && key < s.keyTo && out >= 0;
    };

    if (type == 0x90 || type == 0x80) {
        const int32_t key = data1;
        // A note-off and a note-on with velocity 0 become the same release from here on.
        const int32_t velocity = type == 0x80 ? 0 : data2;
        for (int t : targets) {
            const MidiRouteStrip& s = strips[t];
            if (s.keyRangeLearn >= 0 && velocity > 0) {
                // A learn takes the note-on, which is not played; a note-off is routed as usual,
                // so no note is left hanging.
                sink.LearnKey(t, s.keyRangeLearn, key);
            } else {
                // The keyboard receives the untransposed key, even one outside the strip's range.
                if (s.keyboardOn)
                    sink.KeyboardKey(t, key, velocity >= 1);
                int32_t out;
                if (passes(s, key, out)) {
                    // With the arpeggiator on, the key itself is not sent to the plug-in.
                    if (!s.arpOn)
                        sink.QueueLive(t, 0x90, (uint8_t)out, (uint8_t)velocity, m.time);
                    if (s.pianoRoll)
                        sink.Activity(2);
                }
            }
        }
        // Runs once per message, outside the target loop, so a note has one entry however many
        // strips play it.
        if (clock.recordAutomation && clock.playing) {
            if (velocity > 0) {
                if (recordingNotes.size() < kMaxRecordingNotes) {
                    CRecordingNote r;
                    r.start = recStep;
                    r.time = (float)m.time;
                    r.key = key;
                    r.velocity = velocity;
                    r.receiveTime = m.time;
                    recordingNotes.push_back(r);
                }
            } else {
                // Finds the oldest waiting note-on of this key. It is copied before the erase, and
                // the loop ends after it, so one release completes one note.
                for (size_t i = 0; i < recordingNotes.size(); ++i) {
                    if (recordingNotes[i].key != key)
                        continue;
                    const CRecordingNote r = recordingNotes[i];
                    recordingNotes.erase(recordingNotes.begin() + (ptrdiff_t)i);
                    const float length = MillisecondsToSteps(r.receiveTime, m.time, clock.tempo, clock.stepsPerBeat);
                    // The strips targeted by the release get the note, each with its own range and
                    // transpose.
                    for (int t : targets) {
                        int32_t out;
                        if (passes(strips[t], key, out))
                            sink.RecordNote(t, r.start, length, out, r.velocity);
                    }
                    break;
                }
            }
        }
        return;
    }

    for (int t : targets) {
        const MidiRouteStrip& s = strips[t];
        switch (type) {
        case 0xB0:
            // Controller 1 is the modulation wheel; other controllers reach only the balls.
            if (s.modWheel && data1 == 1) {
                sink.QueueLive(t, 0xB0, 1, (uint8_t)data2, m.time);
                sink.RecordParam(t, 1, recStep, (float)data2);
                if (s.pianoRoll)
                    sink.Activity(3);
            }
            break;
        case 0xC0:
            if (s.programChange) {
                sink.RecordParam(t, 3, recStep, (float)data1);
                // Nothing is queued as a live event here; the sink decides how the program is
                // changed.
                sink.ProgramChange(t, data1);
                if (s.pianoRoll)
                    sink.Activity(3);
            }
            break;
        case 0xD0:
            if (s.afterTouch) {
                // Channel pressure has a single data byte, so the second is sent as 0.
                sink.QueueLive(t, 0xD0, (uint8_t)data1, 0, m.time);
                sink.RecordParam(t, 2, recStep, (float)data1);
                if (s.pianoRoll)
                    sink.Activity(3);
            }
            break;
        case 0xE0:
            if (s.pitchBend) {
                // Only the upper 7 bits of the bend are used and the lower byte is sent as 0, so
                // the centre is 64.
                sink.QueueLive(t, 0xE0, 0, (uint8_t)data2, m.time);
                sink.RecordParam(t, 0, recStep, (float)data2);
                if (s.pianoRoll)
                    sink.Activity(3);
            }
            break;
        default: break; // polyphonic aftertouch is not routed
        }
    }
}
