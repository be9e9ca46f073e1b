// One console strip: its plug-in, 16 patterns, playlist lane, mixer values, MIDI input settings,
// arpeggiator values, balls, presets and mix and MIDI parameters.
//
// The strip's controls and drawing are added to this class by the console; here are its data,
// its defaults, its reset and what the clock calls.
//
// Threads: the audio thread reads the fields directly. playList and balls follow the shared-list
// scheme (host/engine/SwapList.h); replacing patterns, wrappers or the whole strip happens under
// the render hold-off (CRenderHoldOff).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "host/engine/HeldKeys.h"
#include "host/engine/ParamEvent.h"
#include "host/engine/SwapList.h"
#include "host/model/Records.h"

class CPlugin;

class CInstrument {
public:
    // presetSlots: the preset slots the main window has now (one empty preset each).
    explicit CInstrument(int32_t presetSlots = 0);
    virtual ~CInstrument();
    CInstrument(const CInstrument&) = delete;
    CInstrument& operator=(const CInstrument&) = delete;

    void Reset();
    void ResetPatterns();
    // Frees the patterns, the three wrappers, the playlist and the parameters (the strip is
    // being removed; its callers hold the render off).
    void DeleteChildren();

    // Empties both lists (deleting their records), then makes the 24 mix and 4 MIDI parameters.
    static void CreateMixParams(std::vector<CParamEvent*>& mix, std::vector<CParamEvent*>& midi);
    void SetMixParam(int32_t n, float value);
    void SetMixParamNormalized(int32_t n, float v);
    // Commit and cursor reset when the strip's playing pattern starts.
    void PrepareEvents();
    void SeekEvents(float time);

    // The pattern numbered n, or null when n is not 0..15.
    CPattern* PatternAt(int32_t n) const { return n >= 0 && n < kPatternCount ? patterns[n] : nullptr; }
    bool HasPatternMode() const { return loopMode != 0.0f || chainMode != 0.0f || randomMode != 0.0f; }

    uint32_t backgroundColour = 0x303030;
    CPattern* patterns[kPatternCount] = {};
    CPattern* previewPattern = nullptr;
    char filePath[260] = "";
    uint8_t ready = 0;
    int32_t playingPattern = 0;
    int32_t selectedPattern = 0;
    int32_t queuedPattern = -1;
    int32_t shownSelectedPattern = -1;
    int32_t shownPlayingPattern = -1;
    int32_t shownStep = -1;
    int32_t blinkPhase = 0;
    int32_t chainFlags[kPatternCount] = {};
    int32_t stepNumber = 64;
    int32_t iconIndex = -1;
    CSwapList<CPlayListBlock> playList;
    int32_t playListCursor = -1;
    int32_t midiInChannel = 0;
    int32_t midiKeyFrom = 0;
    int32_t midiKeyTo = 127;
    int32_t midiTranspose = 0;
    int32_t midiPitchBend = 1;
    int32_t midiModWheel = 1;
    int32_t midiAfterTouch = 1;
    int32_t midiProgramChange = 1;
    int32_t keyRangeLearn = -1;
    std::atomic<int32_t> ballRedrawPending{0};
    CPlugin* plugin = nullptr;
    CPlugin* inserts[2] = {nullptr, nullptr};
    char title[300] = "";
    uint32_t colour = 0;
    float level = 73.67f;
    float pan = 0.0f;
    float mute = 0.0f;
    float solo = 0.0f;
    float mutedBySolo = 0.0f;
    float vu = 0.0f;
    float insertOn[2] = {};
    float sendOn[4] = {};
    float sendLevel[4] = {};
    float eqOn = 0.0f;
    float eqFreq[3] = {0.240767598f, 0.481535196f, 0.688931108f};
    float eqQ[3] = {0.707f, 0.707f, 0.707f};
    float eqGain[3] = {};
    float gainSmooth[2] = {};
    float sendGainSmooth[4] = {};
    float crossfadeA = 0.0f;
    float crossfadeB = 0.0f;
    float synchro = 0.0f;
    int32_t currentStep = -1;
    int32_t restartStep = -1;
    float editorWindowOn = 0.0f;
    float pianoRollWindowOn = 0.0f;
    float keyboardOn = 0.0f;
    float arpeggiatorWindowOn = 0.0f;
    float loopMode = 1.0f;
    float chainMode = 0.0f;
    float randomMode = 0.0f;
    float swing = 0.0f;
    uint8_t restartPending = 0;
    std::atomic<uint8_t> keyboardRedrawPending{0};
    // Mix parameters whose strip value SetMixParam changed since the timer last refreshed the
    // controls: bit n for parameter n. Written by either thread, taken by the timer (exchange 0).
    std::atomic<uint32_t> touchedMixParams{0};
    std::atomic<uint8_t> ballMoved{0};
    std::vector<CParamEvent*> mixParams;
    std::vector<CParamEvent*> midiParams;
    int32_t eventEditorSongMixParam = -1;
    int32_t eventEditorMidiParam = -1;
    int32_t eventEditorMixParam = -1;
    std::vector<CPreset*> presets;
    CSwapList<CBall> balls;
    float arpOn = 0.0f;
    float arpMode = 0.0f;
    float arpHole = 0.0f;
    float arpExt = 0.0f;
    float arpExtMode = 0.0f;
    float arpVelocity = 0.0f;
    float arpInterval = 0.0f;
    float arpGateTime = 0.0f;
    float arpTempo = 0.0f;
    int32_t arpCountdown = 0;
    int32_t arpNoteIndex = 0;
    int32_t arpExtStep = 0;
    int32_t arpRepeat = 0;
    int32_t arpDirection = 1;
    // The keys held on the on-screen keyboard (MIDI input, the keyboard, the arpeggiator).
    CHeldKeys heldKeys;
};
