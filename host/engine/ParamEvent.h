// One automatable parameter with its song-level and per-pattern automation.
#pragma once

#include "common/SharedValue.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include "host/engine/RecordLog.h"
#include "host/engine/SwapList.h"

// One automation point: time in steps, value in the parameter's own scale.
struct CEventPoint {
    float time = 0.0f;
    float value = 0.0f;
    CEventPoint() = default;
    CEventPoint(float t, float v) : time(t), value(v) {}
};

// One undo or redo record of an event list: an owned copy of a point, its kind and its group.
struct CEventUndo {
    enum { kRemoved = 0, kAdded = 1, kMoveSource = 2, kMoveSourceRedo = 3 };
    CEventPoint* point = nullptr;
    int32_t kind = 0;
    int32_t group = 0;
    CEventUndo(const CEventPoint& p, int32_t k, int32_t g) : point(new CEventPoint(p)), kind(k), group(g) {}
    ~CEventUndo() { delete point; }
    CEventUndo(const CEventUndo&) = delete;
    CEventUndo& operator=(const CEventUndo&) = delete;
};

constexpr int kPatternCount = 16;

// The event lists (songEvents, patternEvents) follow the scheme of SwapList.h: the audio thread
// reads snapshots, the GUI thread publishes changed copies. Undo and redo stacks, the recording
// buffers (songRecorded, patternRecorded) and recordedUntil belong to the GUI thread, which also
// merges the recordings into the lists (RecordMerge.h). The audio thread records into recordLog,
// which only it writes; the GUI thread drains it into the buffers.
class CParamEvent {
public:
    enum Kind { kPlain = 0, kLowFreq = 1, kBandFreq = 2, kHighFreq = 3, kGain = 4, kQ = 5, kLevel = 6, kProgram = 7 };
    enum Target { kTargetPlugin = 0, kTargetMix = 1, kTargetInsert1 = 2, kTargetInsert2 = 3 };

    CParamEvent();
    ~CParamEvent();
    CParamEvent(const CParamEvent&) = delete;
    CParamEvent& operator=(const CParamEvent&) = delete;

    // The constructors with arguments (as named operations returning new records).
    static CParamEvent* InitRange(const char* name, float minimum, float maximum);
    static CParamEvent* InitRangeStep(const char* name, float minimum, float maximum, float steps);
    static CParamEvent* InitRangeKind(const char* name, float minimum, float maximum, float steps, int32_t kind);
    // A deep copy: texts, range, index, target and all event points; no undo, redo or recordings.
    static CParamEvent* CopyFrom(const CParamEvent& source);

    void Reset();
    void ClearEvents();
    // Frees the undo and redo records of pattern n (its events were replaced).
    void DropPatternHistory(int32_t n);
    void SetInfo(const char* name, float minimum, float maximum, float steps);
    void SetRange(const char* name, float minimum, float maximum);
    void SetRangeKind(const char* name, float minimum, float maximum, float steps, int32_t kind);
    // Strip mix parameter n (0..25) or MIDI parameter n (0..3) from their tables; index = n.
    void InitMixParam(int32_t n, bool midi);

    char name[256];
    char label[256];
    char display[256];
    float value = 0.0f;
    uint32_t colour = 0;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float steps = 0.0f;
    int32_t kind = 0;
    int32_t index = -1;
    int32_t target = 0;
    std::atomic<uint8_t> touched{0}; // set by the GUI while the user moves the value, read by the audio thread
    CSwapList<CEventPoint> songEvents;
    std::vector<CEventUndo*> songRedo;
    std::vector<CEventUndo*> songUndo;
    std::vector<CEventPoint*> songRecorded;
    CSwapList<CEventPoint> patternEvents[kPatternCount];
    std::vector<CEventUndo*> patternUndo[kPatternCount];
    std::vector<CEventUndo*> patternRedo[kPatternCount];
    std::vector<CEventPoint*> patternRecorded[kPatternCount];
    float recordedUntil = 0.0f;
    // Playback cursors: the audio thread moves them, the GUI thread sets them on a seek.
    kova::SharedInt songCursor{0};
    kova::SharedInt patternCursor{0};

    // ---- recording hand-over
    CRecordLog recordLog;
    std::atomic<uint32_t> songLogged{0};  // song moves the audio thread logged
    std::atomic<uint32_t> songDrained{0}; // song moves the GUI thread took from the log
    std::atomic<uint8_t> songBuffered{0}; // songRecorded holds points (written by the GUI thread)
    uint32_t songPass = 0;                // the pass of the points in songRecorded (GUI)
    uint32_t patternPass = 0;             // the pass of the points in patternRecorded (GUI)
    // A song recording waits for its commit: playback leaves the parameter alone (any thread).
    bool SongRecordingPending() const
    {
        return songBuffered.load(std::memory_order_relaxed) != 0 ||
               songLogged.load(std::memory_order_acquire) != songDrained.load(std::memory_order_relaxed);
    }
};

// The number of entries of a strip's mix and MIDI parameter lists.
constexpr int kMixParamCount = 24;
constexpr int kMidiParamCount = 4;
