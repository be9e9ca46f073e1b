// The song records of a strip: patterns and notes, playlist blocks, XY-ball assignments,
// presets, and the note-on the MIDI file import keeps until its note-off. Every record has one
// owner; whatever moves between owners is copied whole with what it owns.
#pragma once

#include <cstdint>
#include <vector>

#include "host/engine/ParamEvent.h"
#include "host/engine/SwapList.h"

class CNote {
public:
    float start = 0.0f;  // steps from the pattern start
    float length = 0.0f; // steps
    int32_t key = 0;
    int32_t velocity = 0;
    CNote() = default;
    CNote(float s, float l, int32_t k, int32_t v) : start(s), length(l), key(k), velocity(v) {}
};

// Notes are ordered by start (not decreasing) and owned by the pattern. The list follows the
// shared-list scheme (SwapList.h): the clock reads a snapshot, the GUI publishes changed copies.
class CPattern {
public:
    CPattern() = default;
    CPattern(const CPattern& source);
    CPattern& operator=(const CPattern&) = delete;

    // Inserts a new note in front of all notes with the same start; returns its index.
    int32_t AddNote(float start, float length, int32_t key, int32_t velocity);
    // Removes every note (retired, see SwapList.h).
    void ClearNotes() { notes.Clear(); }

    CSwapList<CNote> notes;
    int32_t stepCount = 16;
};

class CPlayListBlock {
public:
    int32_t pattern = 0;   // 0..15
    int32_t startStep = 0; // song step
    int32_t state = 0;     // 1 = repeats while no later block covers the song position
    CPlayListBlock(int32_t p, int32_t s, int32_t st) : pattern(p), startStep(s), state(st) {}
};

class CBall {
public:
    CBall() = default;
    // A copy with copies of both assignment lists; the countdown starts at 0.
    static CBall* CopyFrom(const CBall& source);

    CSwapList<CParamEvent> horizontalParams;
    CSwapList<CParamEvent> verticalParams;
    float x = 64.0f;
    float y = 64.0f;
    float randomRate = 0.0f; // 0 off, n > 0: a random move every 2^(n-1) steps
    int32_t randomCountdown = 0;
    int32_t midiChannel = 0; // 0 OFF, 1 OMNI, 2..17 = channels 1..16
    int32_t horizontalCc = 0;
    int32_t verticalCc = 0;
};

// The random period exponent of a ball's rate, kept within the rate selector's 0..5.
int32_t BallRateExponent(float randomRate);

class CPreset {
public:
    CPreset();
    ~CPreset();
    CPreset(const CPreset&) = delete;
    CPreset& operator=(const CPreset&) = delete;

    uint8_t* pluginImage = nullptr;
    int32_t pluginImageSize = 0;
    uint8_t* insertImages[2] = {nullptr, nullptr};
    int32_t insertImageSizes[2] = {0, 0};
    CPattern* patterns[kPatternCount];
    int32_t chainFlags[kPatternCount] = {};
    int32_t selectedPattern = 0;
    float level = 0.0f;
    float pan = 0.0f;
    float mute = 0.0f;
    float crossfadeA = 0.0f;
    float crossfadeB = 0.0f;
    float synchro = 0.0f;
    float insertOn[2] = {};
    float sendOn[4] = {};
    float sendLevel[4] = {};
    float eqOn = 0.0f;
    float eqFreq[3] = {};
    float eqQ[3] = {};
    float eqGain[3] = {};
    float loopMode = 0.0f;
    float chainMode = 0.0f;
    float randomMode = 0.0f;
    float swing = 0.0f;
    float arpOn = 0.0f;
    float arpMode = 0.0f;
    float arpHole = 0.0f;
    float arpExt = 0.0f;
    float arpExtMode = 0.0f;
    float arpVelocity = 0.0f;
    float arpInterval = 0.0f;
    float arpGateTime = 0.0f;
    float arpTempo = 0.0f;
    // The nine arpeggiator values above hold what was stored (presets read from files that did
    // not keep them have none, and recalling such a preset leaves the strip's values alone).
    uint8_t arpStored = 0;
    std::vector<CBall*> balls;
    std::vector<CParamEvent*> mixParams;
    std::vector<CParamEvent*> midiParams;
    std::vector<CParamEvent*> pluginParams;
    int32_t keyboardOn = 0;
    int32_t keyboardPosition = 214;
    std::vector<int32_t> keyboardKeys;
};

class CMidiNoteOn {
public:
    float time = 0.0f; // steps
    uint8_t key = 0;
    uint8_t velocity = 0;
    CMidiNoteOn(float t, uint8_t k, uint8_t v) : time(t), key(k), velocity(v) {}
};
