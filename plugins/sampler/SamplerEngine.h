// KovaSampler's engine: sixteen slots with nineteen parameters each, eight programs, sixteen
// voices, the chunks and the sample loads. Platform-free; the effect class forwards to it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "plugins/framework/HostAudioThread.h"
#include "plugins/sampler/SamplerFiles.h"
#include "plugins/sampler/SamplerTypes.h"

namespace sampler {

// What the engine needs from outside: files, the clock, messages and the editor.
class SamplerHost {
  public:
    virtual ~SamplerHost() = default;
    // Reads a whole file. False when it cannot be opened or read.
    virtual bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes);
    // Milliseconds of the system tick count (it may wrap).
    virtual uint32_t TickCount();
    // "No Compatible Format !" under the caption "KOVA Sampler".
    virtual void ShowFormatError() {}
    // MP3 progress window: opened with the path shown, dots 0..49, closed.
    virtual void Mp3ProgressOpen(const char* /*path*/) {}
    virtual void Mp3ProgressShow(int /*dots*/) {}
    virtual void Mp3ProgressClose() {}
};

// The editor's side: installed while it is open. Calls come on the thread that changes the
// state (any host thread, the loader thread); they may mark things for the editor's idle
// but never draw.
class SamplerEditorLink {
  public:
    virtual ~SamplerEditorLink() = default;
    // Around every sample load: the waveform view lets go of the sample it shows, then takes
    // the selected slot's new one.
    virtual void BeginSampleChange() {}
    virtual void EndSampleChange() {}
    // Slots, their count or their data changed (program, chunk, load, remove slot).
    virtual void SlotsChanged() {}
    // A parameter of kinds 1..17 was set.
    virtual void ParameterChanged(int /*slot*/, int /*kind*/, float /*value*/) {}
};

// The effect's stored chunk sizes.
constexpr int32_t kSlotRecordSize = 328;
constexpr int32_t kOldSlotRecordSize = 324;
constexpr int32_t kPresetChunkSize = kSlotCount * kSlotRecordSize;                                  // 5248
constexpr int32_t kOldPresetChunkSize = kSlotCount * kOldSlotRecordSize;                            // 5184
constexpr int32_t kBankChunkSize = kSlotCount * 4 + kProgramCount * (kNameSize + kPresetChunkSize); // 42240
constexpr int32_t kOldBankChunkSize =
    kSlotCount * 4 + kProgramCount * (kNameSize + kOldPresetChunkSize); // 41728

class SamplerEngine {
  public:
    // baseFolder: the shared base folder, without a trailing separator. host may be null.
    SamplerEngine(const char* baseFolder, SamplerHost* host);
    ~SamplerEngine();
    SamplerEngine(const SamplerEngine&) = delete;
    SamplerEngine& operator=(const SamplerEngine&) = delete;

    // ---- parameters (index = slot * 19 + kind)
    void SetParameter(int32_t index, float value);
    float GetParameter(int32_t index) const;
    void GetParameterName(int32_t index, char* text, size_t cap) const;
    void GetParameterDisplay(int32_t index, char* text, size_t cap) const;

    // ---- programs
    void SetProgram(int32_t index);
    int32_t CurrentProgram() const { return curProgram_.load(); }
    void SetProgramName(const char* name);
    void GetProgramName(char* text, size_t cap) const;
    bool GetProgramNameIndexed(int32_t index, char* text, size_t cap) const;
    // Indices outside the range give the nearest record.
    const KovaProgram& Program(int32_t index) const { return programs_[Clamp(index, kProgramCount)]; }
    char* ProgramNameField(int32_t index) { return programs_[Clamp(index, kProgramCount)].name; }

    // ---- slot operations of the editor
    void StoreSlotToProgram(int32_t slot);
    // Returns the new slot, or -1 when all sixteen are in use.
    int32_t AddSlot();
    // False with fewer than two slots in use or a slot outside them.
    bool RemoveSlot(int32_t slot);
    int32_t SlotsInUse() const { return slotsInUse_; }
    // The slot's values and data. Its path changes on other threads: GetSlotPath copies it.
    const Slot& GetSlot(int32_t slot) const { return slots_[Clamp(slot, kSlotCount)]; }
    void GetSlotPath(int32_t slot, char* text, size_t cap) const;
    void SetSlotPath(int32_t slot, const char* path);
    void SetSolo(bool on, int32_t slot);
    bool Solo() const { return soloOn_.load(); }
    int32_t SoloSlot() const { return soloSlot_.load(); }

    // ---- host settings
    void SetSampleRate(float rate);
    float SampleRate() const { return sampleRate_; }
    void SetBlockSize(int32_t size) { blockSize_ = size; }

    // ---- chunks
    int32_t GetChunk(void** data, bool preset);
    int32_t SetChunk(const void* data, int32_t size, bool preset);

    // ---- sample load and render
    void LoadSample(int32_t slot);
    // True when the file reads and decodes into a sample that is not empty; a file that reads
    // but gives no such sample shows the format message. The editor takes a chosen file only
    // then: a file that cannot load leaves the slot, its path and the song as they were.
    bool SampleFileLoads(const char* path);
    // 0 when written, -1 otherwise.
    int32_t RenderSlotToWav(int32_t slot, const char* path);
    // The 16-bit PCM WAV image of a slot's render; empty when the range is empty.
    bool RenderSlotWavImage(int32_t slot, std::vector<uint8_t>& out) const;

    // ---- audio thread
    // Block start and end; transportStopped: the host reported "changed and not playing".
    void BeginBlock(bool transportStopped);
    void EndBlock();
    // Frame start, before the MIDI drain: requests of other threads, the 16-frame gain tick.
    void ControlTick();
    // One MIDI event (status, data 1, data 2) executed by the drain.
    void ExecuteMidi(const uint8_t* midi);
    // One frame of every voice, mixed.
    void RenderFrame(float& left, float& right);
    // Block render without MIDI (tests and benchmarks).
    void Process(float* left, float* right, int32_t frames);

    // The editor's audition: starts a voice on its current slot (done at the next frame).
    void StartVoice(int32_t voice, int32_t slot, int32_t note, int32_t velocity);
    void ReleaseVoice(int32_t voice);
    // The editor's play cursor of a slot as of the last block: the position (truncated) of the
    // first voice on the slot with its gate on, or with Hold and a position inside its range;
    // -1 when there is none.
    int32_t PlayCursor(int32_t slot) const;
    Voice& GetVoice(int32_t v) { return voices_[Clamp(v, kVoiceCount)]; }
    const Voice& GetVoice(int32_t v) const { return voices_[Clamp(v, kVoiceCount)]; }

    // Runs deferred work (a program change from MIDI that found the state busy, the samples
    // left to the loader) on this thread; the loader thread does it on its own too. Returns
    // when nothing is pending, or once the loader is stopped.
    void RunDeferred();
    // Ends the loader thread once the file in flight is read; the loads still queued are
    // dropped. For the plug-in's end: the editor goes after it.
    void StopLoader();
    // Frees retired sample data the audio thread no longer reads, waiting up to waitMs.
    void CollectRetired(int waitMs);
    size_t RetiredCount() const;

    // The host's audio thread: the thread that runs processReplacing or that the host names,
    // while the plug-in is switched on. Samples asked for there, and on any thread the host does
    // not call a user or offline thread while the plug-in is on, are read by the loader thread;
    // the state (program, values, paths, names) changes at once on every thread.
    void MarkAudioThread() { audioThread_.BlockStarts(); }
    void HostProcessLevel(int32_t level) { audioThread_.HostSays(level); }
    void AudioStarted() { audioThread_.SwitchedOn(); }
    void AudioStopped() { audioThread_.SwitchedOff(); }
    bool AudioOn() const { return audioThread_.IsOn(); }

    const char* BaseFolder() const { return baseFolder_; }
    // The open editor (null when closed).
    void SetEditorLink(SamplerEditorLink* link) { editor_.store(link); }

  private:
    static int32_t Clamp(int32_t i, int32_t count) { return i < 0 ? 0 : (i >= count ? count - 1 : i); }
    void ResetSlot(int32_t s);
    void RefreshSlot(int32_t s);
    void ComputePitch(int32_t s);
    void ComputeLevel(int32_t s);
    void ComputeEnvelope(int32_t s);
    void ComputeRange(int32_t s);
    void ApplyKind(int32_t s, int32_t kind);
    void SetParameterLocked(int32_t index, float value);
    bool RemoveSlotLocked(int32_t slot);
    // The program's state into the slots; returns the slots whose path changed (their samples
    // are still to load).
    uint32_t ApplyProgramLocked(int32_t index);
    // One sample load in three steps: the path taken under the state lock, the file read and
    // decoded outside every lock, the sample published under the state lock.
    struct LoadJob;
    void LoadNow(int32_t s);
    void PrepareLoadLocked(int32_t s, LoadJob& job);
    void ReadAndDecode(LoadJob& job);
    void FinishLoadLocked(int32_t s, LoadJob& job);
    // Loads the slots of mask here when this thread may read files, else leaves them to the
    // loader thread. Called without the state lock.
    void RequestLoads(uint32_t mask);
    // The loads queued for the loader thread, one file at a time until it is stopped.
    void LoadQueued();
    bool MayReadFiles() const;
    void Publish(int32_t s, const SampleBuffer* buffer);
    void Retire(const SampleBuffer* buffer);
    bool DecodeFile(const char* fullPath, const std::vector<uint8_t>& bytes, SampleBuffer& out);
    void RequestGainRefresh() { gainRefresh_.fetch_add(1, std::memory_order_release); }
    void RequestSilence() { silenceRequests_.fetch_add(1, std::memory_order_release); }
    void SetLivePath(int32_t s, const char* path);
    void ApplyRequests();
    void ApplyAudition();
    void UpdateVoiceGains(Voice& v, bool smoothed);
    void UpdateVoiceStep(Voice& v);
    void RequestStepRefresh() { stepRefresh_.fetch_add(1, std::memory_order_release); }
    // The tick count extended to 64 bits (audio thread: note-ons only).
    int64_t Now();
    void NoteOn(int32_t note, int32_t velocity);
    // The voice plays the slot's range from its start (its end when reversed), gate open, attacking.
    void BeginVoice(Voice& v, int32_t slot, int32_t note, int32_t velocity);
    void NoteOff(int32_t note);
    void RenderVoice(Voice& v, const Slot& s, float& l, float& r);
    void WriteSlotRecord(uint8_t* p, const char* path, const float* values, float rootKey,
                         bool withRoot) const;
    void LoaderThread();
    // Inside processReplacing on this thread.
    bool InsideBlock() const;

    SamplerHost defaultHost_;
    SamplerHost* host_;
    mutable SamplerEditorLink noEditor_;
    std::atomic<SamplerEditorLink*> editor_{nullptr};
    SamplerEditorLink& Editor() const
    {
        SamplerEditorLink* e = editor_.load();
        return e ? *e : noEditor_;
    }
    char baseFolder_[kPathSize] = {};
    SharedFloat sampleRate_{44100.0f};
    int32_t blockSize_ = 0;

    Slot slots_[kSlotCount];
    KovaProgram programs_[kProgramCount];
    std::atomic<int32_t> curProgram_{0};
    SharedInt slotsInUse_{1};
    std::atomic<bool> soloOn_{false};
    std::atomic<int32_t> soloSlot_{0};

    Voice voices_[kVoiceCount];
    int32_t controlCounter_ = 0;

    // hand-offs to the audio thread
    std::atomic<uint32_t> silenceRequests_{0};
    uint32_t silenceSeen_ = 0;
    std::atomic<uint32_t> envelopeResets_{0};
    uint32_t envelopeResetSeen_ = 0;
    std::atomic<uint32_t> gainRefresh_{0};
    uint32_t gainRefreshSeen_ = 0;
    std::atomic<uint32_t> stepRefresh_{0};
    uint32_t stepRefreshSeen_ = 0;
    int64_t clock_ = 0;
    uint32_t lastTick_ = 0;
    HostAudioThread audioThread_;
    std::atomic<int32_t> suspended_{0};
    // The editor's audition: the latest press and the latest release, each packed with the
    // number of the press (0 = none).
    std::atomic<uint64_t> auditionStart_{0};
    std::atomic<uint64_t> auditionRelease_{0};
    std::atomic<uint32_t> auditionPresses_{0};
    uint32_t auditionStarted_ = 0; // audio thread: the press last started, and in which block
    uint64_t auditionBlock_ = 0;
    std::atomic<int32_t> playCursor_[kSlotCount];

    // sample retirement: blocks started and ended by the audio thread
    std::atomic<uint64_t> blocksStarted_{0};
    std::atomic<uint64_t> blocksEnded_{0};
    struct Retired {
        const SampleBuffer* buffer;
        uint64_t started;
    };
    std::vector<Retired> retired_;
    // Readers of slot data outside a block (the slot render): nothing retired is freed meanwhile.
    mutable std::atomic<int32_t> dataReaders_{0};
    // The slots, programs, chunk buffer and load bookkeeping. Held only while state changes:
    // never across a file read, an allocation or a wait for the editor or the audio thread, so
    // the host's audio thread takes it between blocks and waits for no file.
    mutable std::recursive_mutex stateLock_;
    // Counts the loads and path changes of each slot: a load publishes only when it is the
    // slot's latest.
    std::atomic<uint32_t> loadGen_[kSlotCount] = {};

    // a program change from MIDI that found the state busy
    std::atomic<int32_t> pendingProgram_{-1};
    std::atomic<uint32_t> pendingLoads_{0}; // slots whose sample the loader thread reads
    std::atomic<bool> stopLoader_{false};
    std::thread loader_;

    std::vector<uint8_t> chunk_; // room for the bank reserved at construction
    // The sample of the file SampleFileLoads last accepted, until a load of that path takes it.
    std::unique_ptr<SampleBuffer> checked_;
    char checkedPath_[kMaxPathLength] = {};
};

// Text of a parameter value as the editor shows it: "%.2f" of 2x - 1.
void FormatBipolar(char* text, size_t cap, float value);

} // namespace sampler
