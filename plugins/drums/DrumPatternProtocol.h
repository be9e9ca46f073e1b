// KovaDrums' side of the pattern protocol with the host: the host's messages decoded into the
// step editor's state, and the editor's gestures and random fills reported to the host.
//
// The state lives here, not in the editor's controls: the host's messages may come on any
// thread, so they only store values and mark what changed; the editor takes the marks in its
// idle and copies the values into its controls on its own thread. The editor's own edits are
// stored here first (GUI thread), then reported.
#pragma once

#include "common/DrumProtocol.h"
#include "plugins/drums/DrumPatternSeam.h"

#include <atomic>
#include <cstdint>
#include <functional>

// What the protocol needs of the effect.
class DrumProtocolOwner {
public:
    virtual ~DrumProtocolOwner() = default;
    // A report to the host (setParameterAutomated).
    virtual void Report(int32_t index, float value) = 0;
    // The note of a channel (its note-map value truncated) and its stored random density.
    virtual int32_t ChannelNote(int32_t channel) = 0;
    virtual float StoredDensity(int32_t channel) = 0;
};

// The host's send names arrive as an address in the calling process: this reads at most cap - 1
// characters there, only from memory that is readable, and terminates. False when the address
// is not readable (the text is then empty). Tests and other platforms install their own.
using DrumHostTextReader = bool (*)(uintptr_t address, char* out, size_t cap);
void SetDrumHostTextReader(DrumHostTextReader reader);
bool ReadDrumHostText(uintptr_t address, char* out, size_t cap);
// The platform's reader (Windows checks the pages; elsewhere nothing is readable).
bool PlatformReadHostText(uintptr_t address, char* out, size_t cap);

class DrumPatternProtocol : public DrumPatternSeam {
public:
    static constexpr int32_t kChannels = 8;
    static constexpr int32_t kSteps = drum_protocol::kStepCount;
    static constexpr int32_t kNameSize = 256;
    static constexpr int32_t kDensities[7] = {0, 1, 2, 4, 6, 8, 12};

    // What changed since the editor last looked (TakeChanges).
    enum Change : uint32_t {
        kGridChanged = 1u << 0,      // << channel, channels 0..7
        kDensityReset = 1u << 8,     // << channel: the density selector forgets its last entry
        kPlayStepChanged = 1u << 16,
        kPatternChanged = 1u << 17,
        kLengthChanged = 1u << 18,
        kSwingChanged = 1u << 19,
        kGroupChanged = 1u << 20,
        kUsedChanged = 1u << 21,
        kPlayingChanged = 1u << 22,
        kNamesChanged = 1u << 23,
        kEverything = 0xFFFFFFu,
    };

    explicit DrumPatternProtocol(DrumProtocolOwner* owner);

    // The random source of the fills (the C library's rand by default).
    void SetRandom(std::function<int32_t()> random);

    // A setParameter index of the protocol (text, or 0x200000 and above): true when it was one,
    // whatever it did. editorOpen: the editor is open (other messages than texts are lost otherwise).
    static bool IsProtocolIndex(int32_t index);
    bool Decode(int32_t index, float value, bool editorOpen);

    // ---- the editor's gestures (GUI thread)
    // The editor stores a step it changed before it reports it.
    void StoreStep(int32_t channel, int32_t step, float gate, float velocity, float randomGate);
    void StepEdited(int32_t channel, int32_t step) override;
    void RandomFill(int32_t channel, int32_t entry) override;
    void RandomFillAll() override;
    void ClearRandomLayer() override;
    void CommitRandomLayer() override;
    void PatternGesture(int32_t gesture, int32_t entry, int32_t target) override;
    void PatternLength(int32_t steps) override;
    void Swing(float value) override;
    void Group(int32_t group) override;
    const char* SendName(int32_t send) override;

    // ---- state (any thread reads; the editor copies it into its controls)
    uint32_t TakeChanges() { return changes.exchange(0, std::memory_order_acq_rel); }
    float Gate(int32_t c, int32_t s) const { return Load(grid[c].gate[s]); }
    float Velocity(int32_t c, int32_t s) const { return Load(grid[c].velocity[s]); }
    float RandomGate(int32_t c, int32_t s) const { return Load(grid[c].randomGate[s]); }
    float RandomVelocity(int32_t c, int32_t s) const { return Load(grid[c].randomVelocity[s]); }
    int32_t PlayStep() const { return playStep.load(); }
    int32_t CurrentPattern() const { return currentPattern.load(); }
    int32_t Length() const { return patternLength.load(); }
    float SwingValue() const { return swing.load(); }
    int32_t GroupValue() const { return group.load(); }
    bool Used(int32_t pattern) const { return (usedMask.load() >> (15 - pattern)) & 1u; }
    int32_t PlayingPattern() const { return playingPattern.load(); }

private:
    struct Grid {
        std::atomic<float> gate[kSteps];
        std::atomic<float> velocity[kSteps];
        std::atomic<float> randomGate[kSteps];
        std::atomic<float> randomVelocity[kSteps];
    };
    static float Load(const std::atomic<float>& v) { return v.load(std::memory_order_relaxed); }
    static void Store(std::atomic<float>& v, float x) { v.store(x, std::memory_order_relaxed); }
    void Mark(uint32_t what) { changes.fetch_or(what, std::memory_order_release); }
    void DecodeCommand(int32_t command, float value);
    void DecodeStep(int32_t index, float value);
    void DecodeText(int32_t line, float value);
    void EmptyRandomLayer(int32_t channel);
    int32_t Note(int32_t channel) { return owner->ChannelNote(channel); }

    DrumProtocolOwner* owner;
    std::function<int32_t()> random;
    Grid grid[kChannels];
    std::atomic<int32_t> playStep{-1};
    std::atomic<int32_t> currentPattern{0};
    std::atomic<int32_t> patternLength{16};
    std::atomic<float> swing{0.0f};
    std::atomic<int32_t> group{-1};
    std::atomic<uint32_t> usedMask{0};
    std::atomic<int32_t> playingPattern{0};
    std::atomic<uint32_t> changes{kEverything};

    // The send names: written by the decoder on the host's thread, copied out on the GUI thread.
    std::atomic_flag namesBusy = ATOMIC_FLAG_INIT;
    char names[2][kNameSize] = {};
    char shownNames[2][kNameSize] = {};
};
