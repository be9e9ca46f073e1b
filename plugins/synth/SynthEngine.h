// KovaSynthI's sound engine: live values and programs, tables, 16 voices, MIDI handling,
// the per-frame render and the chunks. Platform-free; the plug-in class forwards to it.
#pragma once

#include "common/ConsistentCopy.h"
#include "common/SharedValue.h"
#include "plugins/synth/SynthParams.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace synth {

constexpr int kTableBits = 14;
constexpr int kTableSize = 1 << kTableBits; // N
constexpr int kTableMask = kTableSize - 1;
constexpr int kSawTables = 10;
constexpr int kVoices = 16;
constexpr int kControlPeriod = 16;

constexpr int kPresetChunkSize = kNumKinds * 4;                          // 272
constexpr int kBankRecordSize = kProgramNameSize + kNumValues * 4 + 4;   // 296
constexpr int kBankChunkSize = kNumPrograms * kBankRecordSize;           // 37888
constexpr int kOldBankRecordSize = kProgramNameSize + 69 * 4;            // 300
constexpr int kOldBankChunkSize = kNumPrograms * kOldBankRecordSize;     // 38400
constexpr int kFactoryHeaderSize = 160;

constexpr float kEnvFloor = 0.0001f;
constexpr float kOutputOffset = 0.00001f;

enum EnvStage { kIdle = 0, kAttack, kDecay, kSustain, kRelease };

// Tables that do not depend on the sample rate, built once per process.
struct SharedTables {
    float sine[kTableSize];
    float triangle[kTableSize];
    float saw[kSawTables][kTableSize];
    float q[kTableSize];
    float noteFactor[128]; // 1.0594631^note
};
const SharedTables& GetSharedTables();

// Values any thread may store (automation on the audio thread, a bank on the host's thread).
struct KovaProgram {
    KovaProgram();
    kova::SharedFloat values[kNumValues];
    kova::SharedFloat mono{0.0f};
    char name[kProgramNameSize];
};

struct Envelope {
    float level = kEnvFloor;
    int stage = kIdle;
};

struct EnvRates {
    float attack = 0.0f;
    float decay = 0.0f;
    float release = 0.0f;
};

struct Dco {
    float phase = 0.0f;
    float inc = 0.0f;
    float incTarget = 0.0f;
    bool reset = false;
    float drive = 1.0f;
    float driveTarget = 1.0f;
    float pw = 0.0f;
    float pwTarget = 0.0f;
    float mix = 0.0f;
    float mixTarget = 0.0f;
};

struct Lfo {
    int delay = 0;
    float phase = 0.0f;
    float output = 0.0f;
    float held = 0.0f;
    float depth = 0.0f;
};

struct Filter {
    float cutoffTarget = 0.0f, cutoff = 0.0f, qTarget = 0.0f, q = 0.0f;
    float a1 = 0.0f, a2 = 0.0f, b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    float u1 = 0.0f, u2 = 0.0f, z1 = 0.0f, z2 = 0.0f;
};

struct KovaVoice {
    int note = 24;
    int gate = 0;
    int64_t startStamp = 0;
    int velocity = 127;
    bool active = false;
    Dco dco1;
    Dco dco2;
    Envelope dcoEnv;
    float dco1Raw = 0.0f;
    float dco2Prev = 0.0f;
    Filter filter;
    Envelope filterEnv;
    Lfo lfo1;
    Lfo lfo2;
    Envelope outEnv;
    float levelGain = 0.0f;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
};

class SynthEngine {
public:
    // Millisecond clock and random source; the defaults are a steady clock and rand().
    using ClockFn = int64_t (*)(void* context);
    using RandomFn = int (*)(void* context);

    SynthEngine();
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    void SetClock(ClockFn fn, void* context);
    void SetRandom(RandomFn fn, void* context);

    // ---- host interface
    void setSampleRate(float rate);
    void setBlockSize(int size) { blockSize = size; }
    float SampleRate() const { return sampleRate; }

    // Stores the value and brings the voices and derived values up to it.
    void setParameter(int index, float value);
    // The two halves of setParameter, for a value the host sets on any thread: StoreParameter
    // stores it (program and live value; getParameter gives it at once), ApplyParameter (the
    // audio thread) brings the voices and derived values up to the live value of that kind.
    void StoreParameter(int index, float value);
    void ApplyParameter(int index);
    float getParameter(int index) const;
    void getParameterName(int index, char* text, size_t cap) const;
    void getParameterDisplay(int index, char* text, size_t cap) const;

    void setProgram(int program);
    // The two halves of setProgram, as for parameters: StoreProgram makes the program current
    // and its values live (false outside 0..127), ApplyProgram (the audio thread) brings the
    // voices and derived values up to the live values.
    bool StoreProgram(int program);
    void ApplyProgram();
    int getProgram() const { return currentProgram; }
    void setProgramName(const char* name);
    void getProgramName(char* text, size_t cap) const;
    bool getProgramNameIndexed(int index, char* text, size_t cap) const;

    // The buffer stays valid until the next getChunk. It holds one state of the values, whatever
    // other threads store meanwhile.
    int getChunk(void** data, bool isPreset);
    // 1 when taken, 0 when the size is unknown (nothing changes then).
    int setChunk(const void* data, int size, bool isPreset);
    // A factory bank image ("CcnK" ... "FBCh", chunk at 160). False when foreign or short.
    bool ApplyFactoryImage(const uint8_t* image, size_t size);

    // ---- audio
    // One MIDI message (status, data 1, data 2).
    void HandleMidi(uint8_t status, uint8_t data1, uint8_t data2);
    // Frame by frame the engine runs the control tick (BeginFrame), then the caller's events,
    // then the voices. The voices of several frames render together (RenderSpan) as long as
    // no tick and no event falls inside: render up to a frame before its tick (TickDue) or
    // before an event runs.
    bool TickDue() const { return controlCounter + 1 >= kControlPeriod; }
    void BeginFrame();
    void RenderSpan(float* left, float* right, int frames);
    // A whole block without events.
    void Process(float* left, float* right, int frames);

    // ---- engine operations
    void UpdatePart();
    void ResetVoices();
    // Every voice as constructed (phases, filters, envelopes, glides), then set up from the
    // live values again: what follows sounds the same whatever played before.
    void Restart();
    void NoteOn(int voice, int velocity, bool retrigger);
    void UpdateVoiceControl(int voice, bool smoothing);
    void UpdateDco1Pitch();
    void UpdateDco2Pitch();
    void UpdateDco1Drive();
    void UpdateDco2Drive();
    void UpdateDcoMix();
    void UpdateDcoEnvelope();
    void UpdateFilterEnvelope();
    void UpdateOutputEnvelope();
    void UpdateFilter();
    void UpdateVoiceFilter(int voice, bool smoothing);
    void UpdateLfo1Rate();
    void UpdateLfo2Rate();
    void UpdateLfo1Depth();
    void UpdateLfo2Depth();
    void UpdateLevel();

    // ---- inspection (tests, editor)
    const KovaVoice& Voice(int i) const { return voices[i & (kVoices - 1)]; }
    KovaVoice& MutableVoice(int i) { return voices[i & (kVoices - 1)]; }
    float Live(int kind) const;
    const KovaProgram& Program(int i) const { return programs[i & (kNumPrograms - 1)]; }
    // The 24-byte name field of program i, or null outside 0..127.
    char* ProgramNameField(int i) { return i >= 0 && i < kNumPrograms ? programs[i].name : nullptr; }
    float PitchBend() const { return pitchBend; }
    float ModWheel() const { return modWheel; }
    float Dco1BaseIncrement() const { return dco1Base; }
    float Dco2BaseIncrement() const { return dco2Base; }
    const EnvRates& DcoEnvRates() const { return dcoRates; }
    const EnvRates& FilterEnvRates() const { return filterRates; }
    const EnvRates& OutputEnvRates() const { return outRates; }
    float Lfo1Step() const { return lfo1Step; }
    float Lfo2Step() const { return lfo2Step; }
    int FilterIndex(int voice) const { return lastFilterIndex[voice & (kVoices - 1)]; }
    float StepsPerSemitone() const { return stepsPerSemitone; }
    float FilterOmega(int j) const;
    int HeldNotes() const { return stackCount; }
    int ResetCount() const { return resetCount; }

    float RenderDco1(KovaVoice& v);
    float RenderDco2(KovaVoice& v);
    float RenderFilter(KovaVoice& v, float input);
    void StepLfo1(KovaVoice& v);
    void StepLfo2(KovaVoice& v);

private:
    // What a DCO's settings and increment select, fixed between two control ticks.
    struct DcoSpan {
        int wave = 0;
        const float* saw = nullptr;
        bool dcoEnv = false;   // shaped by the DCO envelope, else by the output envelope
        float fmOffset = 0.0f; // FM: the increment's small phase offset, in cycles
    };
    // What the whole engine's settings select for a span.
    struct SpanFlags {
        bool dcoEnvRuns, filter1, filter2, synchro, second;
        float outSustain, dcoSustain;
    };
    DcoSpan SpanOf(const Dco& d, int waveKind, int outputEnvKind) const;
    float Dco1Value(KovaVoice& v, const DcoSpan& s, bool synchro, int wave);
    float Dco2Value(KovaVoice& v, const DcoSpan& s, int wave);
    float Dco1Sample(KovaVoice& v, const DcoSpan& s, bool synchro, int wave);
    float Dco2Sample(KovaVoice& v, const DcoSpan& s, int wave);
    // The frames of one voice with both waves fixed (5: a wave number outside 0..4).
    template <int Wave1, int Wave2>
    void VoiceFrames(KovaVoice& v, const DcoSpan& s1, const DcoSpan& s2, const SpanFlags& k, float* left,
                     float* right, int frames);
    using VoiceFramesFn = void (SynthEngine::*)(KovaVoice&, const DcoSpan&, const DcoSpan&, const SpanFlags&,
                                                float*, float*, int);
    template <int Wave1, int... Wave2>
    static constexpr VoiceFramesFn VoiceFramesRow(int wave2);
    float FilterSample(KovaVoice& v, float input, bool second);
    // The frames of up to four voices (their indices) together, one in each vector lane.
    void RenderGroup(const int* index, int lanes, const SpanFlags& k, float* left, float* right, int frames);
    void BuildTables();
    void ApplyStored(int kind, float stored);
    void Recompute(int kind);
    void DcoPitch(int which);
    // A control tick: what the settings select once, then voice by voice.
    struct TickSetting;
    TickSetting MakeTick(bool smoothing) const;
    void VoiceControl(int voice, const TickSetting& s);
    void VoiceFilter(int voice, const TickSetting& s);
    void Lfo1Step(KovaVoice& v, const TickSetting& s);
    void Lfo2Step(KovaVoice& v, const TickSetting& s);
    int Random();
    int64_t Now();
    void NoteEvent(int note, int velocity, bool on);

    const SharedTables& shared;
    float sampleRate = 44100.0f;
    int blockSize = 1024;
    float tuning = 440.0f;
    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    int controlCounter = 0;

    // Live values: any thread stores them (StoreParameter), the audio thread reads them.
    kova::SharedFloat live[kNumValues];
    kova::SharedFloat liveMono{0.0f};
    // The mono switch the voices were last reset for (audio thread).
    float voicesMono = 0.0f;
    KovaProgram programs[kNumPrograms];
    kova::SharedInt currentProgram{0};
    // Frames every store into the live values and programs, so that a chunk copies one state.
    kova::ConsistentCopy stores;

    float dco1Base = 1.0f, dco2Base = 1.0f;
    EnvRates dcoRates, filterRates, outRates;
    float lfo1Step = 0.0f, lfo2Step = 0.0f;

    int noteStack[128] = {};
    int stackCount = 0;

    KovaVoice voices[kVoices];
    int lastFilterIndex[kVoices] = {};

    // Tables that follow the sample rate.
    std::vector<int> octaveIndex;
    std::vector<float> filterSin, filterCos;
    float stepsPerSemitone = 0.0f;

    std::vector<uint8_t> chunk;
    int resetCount = 0;

    ClockFn clockFn = nullptr;
    void* clockContext = nullptr;
    RandomFn randomFn = nullptr;
    void* randomContext = nullptr;
};

} // namespace synth
