// The arpeggiator's step: plays the keys held on a strip's on-screen keyboard as a rhythmic
// sequence. Strip is any type with the strip's arpeggiator fields (CInstrument); the held keys are
// a snapshot taken by the caller; random() yields 0..32767; emit(key, velocity, delay) appends
// one delayed note record (velocity 0 = note-off).
#pragma once

#include <cstdint>

enum : int32_t { kArpUp = 0, kArpDown = 1, kArpUpDown = 2, kArpRandom = 3 };
enum : int32_t { kArpExtRepeat = 0, kArpExtRotate = 1, kArpExtEvolution = 2, kArpExtRandom = 3 };

// A truncated setting within its panel's items (values from files are clamped).
inline int32_t ArpSetting(float v, int32_t highest)
{
    // The negated test also turns a NaN into 0.
    if (!(v >= 0.0f))
        return 0;
    // Tested before the cast, so a huge value cannot overflow the integer conversion. Within the
    // range the fraction is dropped: 2.9 gives 2.
    if (v >= (float)highest)
        return highest;
    return (int32_t)v;
}

// The state after the arpeggiator window's restart.
template <class Strip>
void RestartArpeggiator(Strip& s)
{
    // A full countdown, so the first note comes on the fourth call of the step when the tempo
    // setting is 2.
    s.arpCountdown = 1 << ArpSetting(s.arpTempo, 4);
    s.arpNoteIndex = 0;
    s.arpExtStep = 0;
    s.arpRepeat = 0;
    s.arpDirection = ArpSetting(s.arpMode, 3) == kArpDown ? 0 : 1;
}

// Plays the current key first, then chooses the index and extension step for the next note. Each
// early return below means that choice is complete.
template <class Strip, class Random, class Emit>
void ArpeggiatorStep(Strip& s, const int32_t* held, int32_t n, int32_t sps, int32_t samplesToNextStep,
                     Random&& random, Emit&& emit)
{
    const int32_t M = ArpSetting(s.arpMode, 3);
    const int32_t H = ArpSetting(s.arpHole, 8);
    const int32_t E = ArpSetting(s.arpExt, 7);
    const int32_t X = ArpSetting(s.arpExtMode, 3);
    const int32_t V = ArpSetting(s.arpVelocity, 4);
    const int32_t I = ArpSetting(s.arpInterval, 12);
    const int32_t G = ArpSetting(s.arpGateTime, 4);
    const int32_t T = ArpSetting(s.arpTempo, 4);
    if (n < 0)
        n = 0;

    s.arpCountdown -= 1;
    if (s.arpCountdown > 0)
        return;
    s.arpCountdown = 1 << T;

    // Released keys can leave the index past the end. In random mode with holes such an index is a
    // rest and must stay.
    if (!(M == kArpRandom && H != 0) && s.arpNoteIndex >= n)
        s.arpNoteIndex = 0;

    if (s.arpNoteIndex >= 0 && s.arpNoteIndex < n) {
        int32_t key = held[s.arpNoteIndex];
        int32_t e = s.arpExtStep;
        // Evolution raises the keys one by one: those above arpRepeat still use the previous
        // extension step, not below 0.
        if (X == kArpExtEvolution && s.arpNoteIndex > s.arpRepeat)
            e = e - 1 > 0 ? e - 1 : 0;
        int32_t note = key + I * e;
        if (note >= 0 && note <= 127) {
            int32_t velocity = 127;
            if (V != 0) {
                // With V = 2 the largest random value takes off 63, so velocities run from 64 to
                // 127.
                velocity = 127 - (int32_t)(random() * V / 1024);
                velocity = velocity < 0 ? 0 : velocity > 127 ? 127 : velocity;
            }
            emit(note, velocity, samplesToNextStep);
            // The gate is a fraction of the step: 5512 samples with G = 2 put the note-off 1378
            // samples after the note-on.
            emit(note, 0, samplesToNextStep + sps / (1 << G));
        }
    }

    // Repeat plays one key at all its extensions before moving on: key 60 with I = 12 and E = 2
    // gives 60, 72, 84.
    if (X == kArpExtRepeat) {
        s.arpExtStep += 1;
        if (s.arpExtStep <= E)
            return;
        s.arpExtStep = 0;
    }

    if (M == kArpRandom) {
        // The H extra slots are rests: with 3 keys and 1 hole, index 3 plays nothing. No slots at
        // all gives -1, which is silent too.
        int32_t slots = n + H;
        int32_t r = random();
        int32_t index = (int32_t)((double)r / 32768.0 * slots);
        if (index >= slots)
            index = slots - 1;
        s.arpNoteIndex = index;
    } else if (s.arpDirection == 1) {
        s.arpNoteIndex += 1;
        if (s.arpNoteIndex < n)
            return;
        if (M == kArpUp) {
            s.arpNoteIndex = 0;
        } else {
            // The end key plays again after the turn, so three keys run 0, 1, 2, 2, 1, 0, 0.
            s.arpDirection = 0;
            s.arpNoteIndex = n - 1;
        }
    } else {
        s.arpNoteIndex -= 1;
        if (s.arpNoteIndex >= 0)
            return;
        if (M == kArpDown) {
            s.arpNoteIndex = n - 1;
        } else {
            s.arpDirection = 1;
            s.arpNoteIndex = 0;
        }
    }

    if (X == kArpExtRepeat)
        return;
    if (X == kArpExtRandom) {
        int32_t r = random();
        int32_t step = (int32_t)((double)r / 32768.0 * (E + 1));
        s.arpExtStep = step > E ? E : step;
    } else {
        // Reached at the end of a pass, or after each random pick, so the whole pass shares one
        // extension step.
        s.arpExtStep += 1;
        if (s.arpExtStep <= E)
            return;
        s.arpExtStep = 0;
    }
    s.arpRepeat += 1;
    if (s.arpRepeat >= n)
        s.arpRepeat = 0;
}
