// KovaDrums: eight drum channels, each one sample from the shared pool and fifteen parameters,
// one voice per channel, mixed into a main pair and two send pairs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/SharedValue.h"
#include "plugins/drums/DrumPatternProtocol.h"
#include "plugins/drums/SamplePool.h"
#include "plugins/framework/HostAudioThread.h"
#include "plugins/framework/KovaEffect.h"

class Mp3Progress;

constexpr int kDrumChannels = 16; // storage
constexpr int kDrumChannelsInUse = 8;
constexpr int kDrumKinds = 15;
constexpr int kDrumValues = 14; // kinds 1..14
constexpr int kDrumParams = kDrumChannelsInUse * kDrumKinds;
constexpr int kDrumPrograms = 8;
constexpr int kDrumOutputs = 6;
constexpr int kDrumPathSize = 256;
constexpr int kDrumFactorySounds = 16;
constexpr int kDrumFirstWaveResource = 108;
constexpr int kDrumPresetsResource = 105;

enum DrumKind {
    kDrumWave,
    kDrumLevel,
    kDrumPan,
    kDrumEffect1,
    kDrumEffect2,
    kDrumTune,
    kDrumLevelVelocity,
    kDrumTuneVelocity,
    kDrumDecay,
    kDrumReverse,
    kDrumLoop,
    kDrumWaveBegin,
    kDrumWaveEnd,
    kDrumRandomPreset,
    kDrumMute,
};

// Chunk layouts.
constexpr int kDrumRecordSize = kDrumPathSize + 4 * kDrumValues;                                     // 312
constexpr int kDrumOldRecordSize = kDrumPathSize + 4 * (kDrumValues - 1);                            // 308
constexpr int kDrumPresetChunkSize = kDrumChannelsInUse * kDrumRecordSize;                           // 2496
constexpr int kDrumOldPresetChunkSize = kDrumChannelsInUse * kDrumOldRecordSize;                     // 2464
constexpr int kDrumBankChunkSize = 32 + kDrumPrograms * (24 + kDrumChannelsInUse * kDrumRecordSize); // 20192
constexpr int kDrumOldBankChunkSize =
    32 + kDrumPrograms * (24 + kDrumChannelsInUse * kDrumOldRecordSize); // 19936

extern const char* const kDrumFactoryNames[kDrumFactorySounds];
extern const char* const kDrumKindNames[kDrumKinds];
extern const float kDrumDefaults[kDrumKinds]; // kind 0 unused

// One stored program (kit). The values are set by automation on the host's audio thread while
// other threads save them; the texts change under the effect's state lock.
struct KovaProgram {
    char paths[kDrumChannels][kDrumPathSize];
    kova::SharedFloat values[kDrumValues][kDrumChannels]; // row k - 1 holds kind k
    char name[24];
    KovaProgram();
};

// What the engine tells the editor. Calls may come from any thread: an implementation only
// records them and applies them on its own thread.
class DrumEditorLink {
  public:
    virtual ~DrumEditorLink() = default;
    virtual bool IsOpen() = 0;
    virtual int SelectedChannel() = 0;
    virtual bool BeginSampleChange() = 0; // true when a change began (the view waits for a draw)
    virtual void EndSampleChange() = 0;
    virtual void RefreshChannels() = 0;
    virtual void RenderWaveform() = 0;
    virtual void ShowParameter(int channel, int kind) = 0;
    virtual void ShowChannelNote() = 0;
};

// The audio thread renders a voice while parameter changes and sample loads on other threads
// write its values.
struct DrumVoice {
    int32_t channel = 0;
    kova::SharedInt gate{0};
    kova::SharedInt velocity{127};
    bool active = false;
    kova::SharedFloat position{-1.0f};
    kova::SharedFloat levelGain{0.0f};
    kova::SharedFloat mainLeft{0.0f}, mainRight{0.0f};
    kova::SharedFloat send1Gain{0.0f}, send2Gain{0.0f};
    kova::SharedFloat send1Left{0.0f}, send1Right{0.0f}, send2Left{0.0f}, send2Right{0.0f};
    kova::SharedFloat step{1.0f};
    std::atomic<int32_t> sampleIndex{0};
    kova::SharedFloat windowBegin{0.0f}, windowEnd{0.0f};
    std::atomic<bool> suspended{false};
};

class KovaDrums : public KovaEffect, private DrumProtocolOwner {
  public:
    // files: where samples are read from (null: the C library's files).
    explicit KovaDrums(audioMasterCallback host, SampleFileSource* files = nullptr);
    ~KovaDrums() override;

    // ---- host operations
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 size) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset = false) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false) override;
    VstInt32 getProgram() override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    void suspend() override;
    void resume() override;

    // ---- engine operations
    // Renders frames into six outputs; the MIDI drain runs once per frame.
    void Render(float** outputs, int frames);
    void StartVoice(int channel, int velocity);
    // Any thread: the channel's sound starts at velocity 127 at the next block.
    void RequestAudition(int channel) { pendingAudition.store(channel, std::memory_order_release); }
    void UpdateVoiceGains(DrumVoice& voice, bool smoothed);
    void UpdateLevel(int channel);
    void UpdateSend1(int channel);
    void UpdateSend2(int channel);
    void UpdateTune(int channel);
    void UpdateVoiceWindow(int channel);
    void UpdateChannel(int channel);
    // Loads the channel's live path into its voice through the pool.
    void LoadSample(int channel);
    // Loads that waited for a thread that may read files; true when none is left.
    bool RunDeferredLoads();
    // Pooled when the file's sample is in the pool, read into it now when it was not there;
    // Unreadable when the file cannot be read; NoSound when it reads but gives no sound the drum
    // machine plays (the editor says so). The editor takes a chosen file only when pooled: a file
    // that cannot load leaves the channel, its path and the song as they were.
    enum class PoolResult { Pooled, Unreadable, NoSound };
    PoolResult PoolSampleFile(const char* path);
    // The file read into the pool again even when the pool holds that path (the editor has just
    // written it): its entry takes the new sample, and every channel that plays it follows.
    // False when it cannot be read.
    bool RereadSampleFile(const char* path);

    // ---- state the editor and the tests read
    const SamplePool& Pool() const { return pool; }
    const DrumVoice& Voice(int v) const { return voices[v]; }
    // A copy: other threads change the path.
    std::string LivePath(int channel) const;
    void SetLivePath(int channel, const char* path);
    float LiveValue(int channel, int kind) const { return live[kind - 1][channel]; }
    float Note(int channel) const { return notes[channel]; }
    void SetNote(int channel, float note);
    const KovaProgram& Program(int p) const { return programs[p]; }
    bool TransportPlaying() const { return transportPlaying.load(std::memory_order_relaxed); }
    void SetSolo(bool on, int channel);
    bool SoloOn() const { return soloOn.load(); }
    int SoloChannel() const { return soloChannel.load(); }
    void SetEditorLink(DrumEditorLink* link) { editorLink = link; }
    // The pattern protocol with the host (its state is what the step editor shows).
    DrumPatternProtocol& Protocol() { return protocol; }
    void SetMp3Progress(Mp3Progress* (*factory)(const char* path)) { mp3ProgressFactory = factory; }

    // Channel set-up, factory sounds, programs and factory bank; the constructor runs it.
    void LoadFactorySounds();

  protected:
    // Ends the loader thread once its current load is done (an editor that goes first waits
    // for it: a load hands its sample over to the editor).
    void StopLoader();
    char* ProgramNameField(VstInt32 index) override;
    void ApplyProgram(VstInt32 index) override;
    void ExecuteMidiEvent(const unsigned char midiData[4]) override;

  private:
    // DrumProtocolOwner
    void Report(int32_t index, float value) override { setParameterAutomated(index, value); }
    int32_t ChannelNote(int32_t channel) override;
    float StoredDensity(int32_t channel) override;

    float RenderVoice(DrumVoice& voice);
    void ApplyValue(int channel, int kind, float value);
    // Files may be read on the calling thread: nothing renders, or the host calls it a user or
    // offline thread. Asks the host only while the plug-in is switched on.
    bool MayReadFiles();
    void StartLoader();
    void LoaderMain();
    bool LoadDeferred();
    // The sample load; files false: the pool only, a miss waits for a loader thread.
    void LoadSampleWith(int channel, bool files);
    bool FullSamplePath(const char* path, char* full, size_t cap) const;
    PoolResult PoolFile(const char* path, bool again);
    void FollowSample(int index);
    // The file's mono sample; null when it does not decode.
    std::unique_ptr<CSample> DecodeSampleFile(const char* full, const std::vector<uint8_t>& bytes);

    SampleFileSource* files;
    std::unique_ptr<SampleFileSource> ownFiles;
    SamplePool pool;
    DrumEditorLink* editorLink = nullptr;
    Mp3Progress* (*mp3ProgressFactory)(const char* path) = nullptr;

    // The paths, the programs' paths and names, and the current program. Held only while they
    // change or are copied (never across a file read, an allocation or a wait for the editor),
    // so that any thread, the audio thread too, may take it.
    mutable std::recursive_mutex stateLock;
    char livePaths[kDrumChannels][kDrumPathSize] = {};
    kova::SharedFloat live[kDrumValues][kDrumChannels];
    kova::SharedFloat notes[kDrumChannels];
    kova::SharedFloat tuneRatio[kDrumChannels];
    DrumVoice voices[kDrumChannels];
    KovaProgram programs[kDrumPrograms];

    int channelsInUse = kDrumChannelsInUse;
    std::atomic<int> soloChannel{0};
    std::atomic<bool> soloOn{false};
    int controlCounter = 0;
    std::atomic<bool> transportPlaying{false};
    std::atomic<int> pendingAudition{-1};

    // Loads the audio thread could not do (it reads no file).
    HostAudioThread audioThread;
    std::atomic<uint32_t> deferredLoads{0};
    std::thread loader;
    std::mutex loaderWake;
    std::condition_variable loaderCv;
    bool loaderStop = false;

    DrumPatternProtocol protocol{this};
};
