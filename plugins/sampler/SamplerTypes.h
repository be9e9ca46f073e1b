// KovaSampler's slot, program and voice records and their constants.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/SharedValue.h"

namespace sampler {

constexpr int kSlotCount = 16;
constexpr int kKindCount = 19;
constexpr int kParameterCount = kSlotCount * kKindCount; // 304
constexpr int kValueKinds = 17;                          // kinds 1..17 are stored as values
constexpr int kProgramCount = 8;
constexpr int kVoiceCount = 16;
constexpr int kPathSize = 256;
constexpr int kNameSize = 24;
constexpr int kOutputCount = 2;

enum Kind {
    kWave = 0,
    kLevel,
    kPan,
    kAttack,
    kDecay,
    kSustain,
    kRelease,
    kEnvTune,
    kEnvLevel,
    kTune,
    kTuneFine,
    kLevelVelocity,
    kTuneVelocity,
    kHold,
    kReverse,
    kLoop,
    kWaveBegin,
    kWaveEnd,
    kRootKey,
};

constexpr float kDefaultLevel = 0.7686218f;
constexpr float kDefaultRootKey = 36.0f;
constexpr float kEnvelopeFloor = 0.00001f;

// Default of each kind 0..17 (kind 0 has none).
constexpr float kKindDefaults[kRootKey] = {0.0f, kDefaultLevel, 0.5f, 0.0f, 1.0f, 1.0f, 0.3334f, 0.5f, 0.0f,
                                           0.5f, 0.5f,          0.0f, 0.0f, 1.0f, 0.0f, 0.0f,    0.0f, 0.0f};

extern const char* const kKindNames[kKindCount];

using kova::SharedFloat;
using kova::SharedInt;

// Sample data of a slot. Never changed once published to the audio thread: a load builds
// a new one and retires the old one after the audio thread has let go of it.
struct SampleBuffer {
    std::vector<int16_t> data; // interleaved left/right when stereo
    int32_t length = 0;        // frames
    bool stereo = true;
};

struct Slot {
    char path[kPathSize] = {};
    std::atomic<const SampleBuffer*> sample{nullptr};
    SharedFloat values[kKindCount]; // index = kind; 0 unused, 18 = root key
    // derived
    SharedFloat pitchFactor{1.0f};
    SharedFloat levelGain{kDefaultLevel};
    SharedFloat attackStep{0.0f};
    SharedFloat decayMul{1.0f};
    SharedFloat releaseMul{1.0f};
    SharedFloat rangeBegin{0.0f};
    SharedFloat rangeEnd{0.0f};

    int32_t Length() const
    {
        const SampleBuffer* s = sample.load(std::memory_order_acquire);
        return s ? s->length : 0;
    }
    bool Stereo() const
    {
        const SampleBuffer* s = sample.load(std::memory_order_acquire);
        return s ? s->stereo : true;
    }
    float Value(int kind) const { return values[kind]; }
};

// One of the eight programs.
struct KovaProgram {
    SharedFloat values[kValueKinds][kSlotCount]; // row k - 1 holds kind k
    char paths[kSlotCount][kPathSize] = {};
    SharedFloat rootKeys[kSlotCount];
    char name[kNameSize] = {};
};

enum EnvelopeState { kEnvIdle = 0, kEnvAttack = 1, kEnvDecay = 2, kEnvSustain = 3, kEnvRelease = 4 };

// Voice fields are written by the audio thread only; the light event is also reset by the editor.
struct Voice {
    int32_t slot = 0;
    int32_t note = 24;
    int32_t gate = 0;
    int64_t startTime = 0; // the engine's clock (milliseconds, never wraps)
    int32_t velocity = 127;
    bool active = false;
    double position = -1.0;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    float step = 1.0f;
    float envelope = 0.0f;
    int32_t envState = kEnvIdle;
    float rangeBegin = 0.0f;
    float rangeEnd = 0.0f;
    std::atomic<int32_t> lightEvent{-1};
};

} // namespace sampler
