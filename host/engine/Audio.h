// The engine and song object: transport, clock state, time signature, gain tables, strips,
// send and master effects, the render hold-off and the hand-offs to the 40 ms timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/engine/Mixer.h"
#include "host/engine/SwapList.h"
#include "sdk/vst/vst2.h"

class CPlugin;
class CParamEvent;
class CInstrument;
class CPattern;
class CNote;
class CLame;
class CLoopSlot;
struct CScopeTap;
struct CRecordingNote;
struct MidiInMessage;

constexpr int kMaxBlockFrames = 16384;
// The block size before a device sets one (the waveOut buffer size's default).
constexpr int32_t kDefaultBlockSize = 2048;
constexpr int kMaxMidiEvents = 2000;
constexpr int kMaxStrips = 100;
constexpr int kMinStepCount = 1;
constexpr int kMaxStepCount = 16384;
constexpr float kMinTempo = 10.0f;
constexpr float kMaxTempo = 240.0f;

// One scheduled note event; delay counts samples from the start of the current block.
struct CDelayedNote {
    CPlugin* plugin = nullptr;
    int32_t key = 0;
    int32_t velocity = 0; // 0 = note-off
    int32_t delay = 0;
    CDelayedNote() = default;
    CDelayedNote(CPlugin* p, int32_t k, int32_t v, int32_t d) : plugin(p), key(k), velocity(v), delay(d) {}
};

// Values from outside clamped to the ranges the engine can work with.
float ClampTempo(float tempo);          // 10..240; not finite gives 120
int32_t ClampStepCount(int32_t steps);  // 1..16384
bool IsPatternIndex(int32_t pattern);   // 0..15

class CAudio {
public:
    CAudio();
    virtual ~CAudio();
    CAudio(const CAudio&) = delete;
    CAudio& operator=(const CAudio&) = delete;

    void InitTables();
    void FlagPluginsForReset();
    void SeekAllEvents(float position);
    void SeekMasterEvents(float position);
    int32_t FindLongestPattern();
    float GetStepPhase();
    // The time information for audioMasterGetTime. Each calling thread has its own record, filled
    // completely before it is returned; valid until that thread's next call.
    VstTimeInfo* GetTimeInfo(CPlugin* caller);

    // The clock (one block).
    void Tick(int32_t frames);
    void ScheduleStepNotes(CInstrument* strip, CPattern* pattern, int32_t step, int32_t sps, bool preview);
    int32_t SamplesPerStep() const;
    // Commit of master automation at a pattern start or the loop jump.
    void PrepareEvents();
    // The arpeggiator's step (runs instead of the pattern's notes while a strip's arpeggiator plays).
    void StepArpeggiator(CInstrument* strip, CPattern* pattern, int32_t sps);

    // Render hold-off. GUI thread: SuspendRender raises suspendCount, then waits for renderBusy
    // to clear; ResumeRender lowers it. Audio thread: BeginRenderBlock sets renderBusy before it
    // tests suspendCount and returns false (busy cleared again) when the block must be silence;
    // EndRenderBlock ends a block that BeginRenderBlock let run.
    void SuspendRender();
    void ResumeRender();
    bool BeginRenderBlock();
    void EndRenderBlock();
    // True on the thread that is rendering a block right now.
    bool OnRenderThread() const;

    // The block render: one block of blockSize stereo frames into outputBus.
    void Render();

    // Output devices and the audio thread (AudioDevice.h; Windows builds).
    void Start();
    bool OpenDevice();
    void CloseDevice();
    bool OpenWaveOut(const char* name);
    bool OpenAsio(const char* name);
    void FillWaveOutBuffers();

    // MIDI input (MidiEngine.cpp; OpenMidiIn in the Windows builds).
    void OpenMidiIn();
    void ProcessMidiInput();
    void HandleMidiMessage(const MidiInMessage* m);
    void RecordMidiParam(CInstrument* strip, int32_t index, float time, float value);

    // The master section: the four master parameters (Tempo, MasterLevel, Insert1-On,
    // Insert2-On), made by the main window after the engine; their song automation played from the
    // render, recorded from the master controls (GUI thread) and committed with PrepareEvents.
    void CreateMasterParams();
    void PlayMasterEvents(float position);
    void BuildMasterEventLists();
    void RecordMasterParamEvent(int32_t index, float value);
    // Applies a master parameter's value to its engine field (values from outside are clamped).
    void SetMasterParam(int32_t index, float value);
    // GUI thread, before the first block: the two channels of outputBus (16384 frames each).
    void AllocateOutputBus();

    // Offline renders (GUI thread; the device threads output silence meanwhile). RenderToFile
    // asks for the file (Windows) and calls RenderToFilePath. Results: 0 done (or nothing to
    // render), -1 the file could not be written, -2 an MP3 path without encoder.
    void RenderToFile();
    int RenderToFilePath(const char* path);
    // The loop creator: the strip's patterns (loop 0 = all, else that loop number from the
    // selected pattern) into loop files and program `program` (0..7) of the bank. Results: 0
    // done, kLoopsNoEncoder, kLoopsBadPath (empty or too long for its loop files), kLoopsNotABank
    // (an existing file that is not a loops bank: left untouched), kLoopsFileFailed (a loop file
    // could not be written: the bank is not written), kLoopsBankFailed, kLoopsBadArguments.
    enum { kLoopsNoEncoder = -2, kLoopsBadPath = -3, kLoopsNotABank = -4, kLoopsFileFailed = -5,
           kLoopsBankFailed = -6, kLoopsBadArguments = -7 };
    int CreateLoops(CInstrument* strip, int32_t loop, int32_t program, const char* bankPath, bool mp3,
                    int32_t mp3Offset = 13500, int32_t mp3Correction = 1150);
    // slots: 8 programs. ReadLoopBank: 1 read, 0 no file (defaults), -1 not a loops bank.
    static int ReadLoopBank(const char* path, CLoopSlot* slots);
    static bool WriteLoopBank(const char* path, const CLoopSlot* slots);

    // GUI thread: empty delayedNotes (play, stop). Done at once when no block can be running,
    // otherwise by the next tick at its start.
    void RequestClearDelayedNotes();

    // ---- fields, in the order of the engine's field table
    uint8_t running = 0;
    // Created by the GUI thread (EnsureRecorder), read by the audio thread every block.
    std::atomic<CLame*> recorder{nullptr};
    std::atomic<uint8_t> offlineRender{0};
    int32_t samplePosition = 0;
    float fileVersion = 0.0f;
    float songMode = 1.0f;
    float playing = 0.0f;
    float recordAutomation = 0.0f;
    float synchroAll = 0.0f;
    float followPlaying = 0.0f;
    float autoScroll = 0.0f;
    int32_t songStep = 0;
    float loopOn = 0.0f;
    int32_t loopStart = 0;
    int32_t loopEnd = 4;
    int32_t songLength = 256;
    uint8_t asioOpen = 0;
    float scopeOn = 0.0f;
    int32_t beatsPerBar = 4;
    int32_t stepsPerBeat = 4;
    int32_t timebase = 96;
    int32_t syncStep = 0;
    float* detectorWave = nullptr;
    float* detectorCurve = nullptr;
    int32_t detectorWaveLength = 0;
    float detectorEqFreq = 0.0f;
    float detectorEqRes = 0.0f;
    float detectorAttack = 0.0f;
    float detectorRelease = 0.0f;
    float detectorThreshold = 0.0f;
    float detectorLevel = 0.0f;
    float detectorGain = 0.0f;
    uint8_t detectorBusy = 1;
    // Written by the detector view (GUI thread), read by the block render.
    std::atomic<int32_t> detectorOffset{0};
    std::vector<CParamEvent*> masterParams;
    int32_t eventEditorMasterParam = 0;
    CPlugin* masterInserts[2] = {nullptr, nullptr};
    float masterInsertOn[2] = {0.0f, 0.0f};
    std::atomic<int32_t> suspendCount{0};
    // Changed only under the render hold-off.
    std::vector<CInstrument*> instruments;
    std::vector<CPlugin*> sendEffects;
    // Owned by the audio thread (see RequestClearDelayedNotes).
    std::vector<CDelayedNote> delayedNotes;
    std::vector<CRecordingNote*> recordingNotes;
    std::vector<CInstrument*> midiTargets;
    std::atomic<uint8_t> renderBusy{0};
    float cpuLoadSum = 0.0f;
    float cpuLoadBlocks = 0.0f;
    float cpuLoad = 0.0f;
    // Times the output device ran dry since the engine began (CDropoutWatch); the main window
    // shows the count.
    std::atomic<uint32_t> dropouts{0};
    // Blocks the render hold-off turned into silence while the transport played.
    std::atomic<uint32_t> heldOffWhilePlaying{0};
    float** outputBus = nullptr;
    float sendGainTable[128];
    float stripGainTable[128];
    float crossfadeTable[128];
    // The main window's scope capture (its CScopeCtrl's tap), filled by the render.
    CScopeTap* scope = nullptr;
    // Audio thread to the 40 ms timer; a new entry is dropped when full.
    CHandoffQueue<int32_t, 64> changedMasterParams;
    CHandoffQueue<CInstrument*, 256> extendedInstruments;
    int32_t sampleRate = 44100;
    int32_t blockSize = 0;
    float tempo = 120.0f;
    float masterLevel = 127.0f;
    float masterGain = 1.0f;
    float vuLeft = 0.0f;
    float vuRight = 0.0f;
    int32_t samplesToNextStep = 0;
    uint32_t patternStartTime = 0;
    float crossfade = 0.0f;
    float crossfadeGainA = 0.0f;
    float crossfadeGainB = 0.0f;
    float headphonesLevel = 0.0f;
    int32_t sendCountdown[4] = {0, 0, 0, 0};
    void* workerThread = nullptr;
    void* waveOut = nullptr;
    void* waveHeaders[5] = {};
    int16_t* waveBuffers[5] = {};

    // ---- engine-side state beyond the table
    // Counts finished render blocks; retired list memory is freed once it moves (SwapList.h).
    std::atomic<uint32_t> blockSerial{0};
    std::atomic<uint8_t> clearDelayedRequest{0};
    // The strip the piano-roll window shows (set by the shell; null when none) and a copy of the
    // notes it is dragging out of that strip's selected pattern (empty when it drags nothing).
    std::atomic<CInstrument*> pianoRollStrip{nullptr};
    CSwapList<CNote> draggedNotes;
    // Set at the loop jump; the 40 ms timer repaints the parameter-event editor and clears it.
    std::atomic<uint8_t> eventEditorRedraw{0};

    // ---- the render's own state
    // The VstEvents block each strip's plug-in receives (reused from block to block).
    std::unique_ptr<CVstEventBlock> eventBlock{new CVstEventBlock};
    // Storage of outputBus when AllocateOutputBus made it.
    std::unique_ptr<float[]> busStorage;
    float* busChannels[2] = {nullptr, nullptr};
    // Song passes of automation recording (RecordMerge.h): a pass ends at the loop jump (audio
    // thread) or the transport (GUI thread); the play position where each ended is kept for the
    // GUI thread's commit of the points recorded in it.
    static constexpr uint32_t kPassEnds = 256;
    std::atomic<uint32_t> songPass{0};
    std::atomic<float> songPassEnd[kPassEnds] = {};
    void EndSongPass(float end)
    {
        uint32_t pass = songPass.load(std::memory_order_relaxed);
        songPassEnd[pass % kPassEnds].store(end, std::memory_order_relaxed);
        songPass.fetch_add(1, std::memory_order_release);
    }
    float SongPassEnd(uint32_t pass) const { return songPassEnd[pass % kPassEnds].load(std::memory_order_relaxed); }
    // Start of the current block on the high-resolution clock (CPU load).
    int64_t renderStartNs = 0;

private:
    void SynchroPrePass(int32_t& restart);
    bool PatternLogicPatternMode(CInstrument* strip, int32_t restart, CPattern*& play, int32_t& step);
    bool PatternLogicSongMode(CInstrument* strip, CPattern*& play, int32_t& step);
    void StepWork(CInstrument* strip, int32_t restart, CPattern* play, int32_t step, int32_t sps);
    void MoveRandomBalls(CInstrument* strip, int32_t restart);
    void LoopJump(int32_t frames);
    void DeliverDelayedNotes(int32_t frames);
};

// RAII form of the render hold-off (GUI thread). Nests.
class CRenderHoldOff {
public:
    explicit CRenderHoldOff(CAudio* audio) : engine(audio)
    {
        if (engine)
            engine->SuspendRender();
    }
    ~CRenderHoldOff()
    {
        if (engine)
            engine->ResumeRender();
    }
    CRenderHoldOff(const CRenderHoldOff&) = delete;
    CRenderHoldOff& operator=(const CRenderHoldOff&) = delete;

private:
    CAudio* engine;
};

// Builds one VST MIDI event and appends it to the plug-in's live or sequenced list; nothing
// happens for a null wrapper or one without an AEffect, and a full list (2000) drops the event.
void QueueMidiEvent(CPlugin* plugin, uint8_t status, uint8_t data1, uint8_t data2, int32_t deltaFrames, bool live);

// Search over a time-sorted list of records whose first field is a float time.
int32_t FindTimeIndexRaw(const void* const* list, int32_t n, float t, bool lastAtOrBefore, bool insertIndex);
template <typename T>
inline int32_t FindTimeIndex(const std::vector<T*>& list, float t, bool lastAtOrBefore, bool insertIndex)
{
    return FindTimeIndexRaw(reinterpret_cast<const void* const*>(list.data()), (int32_t)list.size(), t,
                            lastAtOrBefore, insertIndex);
}

// The engine of the main window (set by the main window when it creates it).
CAudio* GetAudio();
void SetAudio(CAudio* audio);
float GetPlayPositionSteps();
