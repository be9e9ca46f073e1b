// The messages the host and KovaDrums exchange through setParameter: indices and their meaning
// are shared by both sides.
//
// Index layout: bit 22 from the host, bit 21 from the plug-in, bit 20 a command (its number in
// the low bits), bit 19 step data carries a velocity, bits 14..18 the pattern (31 the random
// layer), bits 7..13 the key, bits 0..6 the step.
#pragma once

#include <cmath>
#include <cstdint>

namespace drum_protocol {

constexpr int32_t kDrumFromHost = 0x400000;
constexpr int32_t kDrumFromPlugin = 0x200000;
constexpr int32_t kDrumCommand = 0x100000;
constexpr int32_t kDrumVelocityFlag = 0x80000;
constexpr int32_t kDrumRandomLayer = 31;
constexpr int32_t kDrumTextBits = 0x110000;

// Host to plug-in: commands (the value is the argument).
constexpr int32_t kHostPlayPosition = 0x500001;
constexpr int32_t kHostPatternNumber = 0x500002;
constexpr int32_t kHostPatternLength = 0x500003;
constexpr int32_t kHostClearSteps = 0x500004;
constexpr int32_t kHostSwing = 0x500005;
constexpr int32_t kHostGroup = 0x500006;
constexpr int32_t kHostPatternsUsed = 0x500008;
constexpr int32_t kHostPlayingPattern = 0x500009;
constexpr int32_t kHostText = 0x510000; // + line (0 send 1, 1 send 2)
// Host to plug-in: step data, + key x 128 + step (steps 0..63).
constexpr int32_t kHostStepGate = 0x400000;
constexpr int32_t kHostStepVelocity = 0x480000;
constexpr int32_t kStepCount = 64;
constexpr int32_t kPatternCount = 16;

// Plug-in to host: step data, + pattern x 0x4000 + key x 128 + step.
constexpr int32_t kStepGatePattern = 0x200000;
constexpr int32_t kStepVelocityPattern = 0x280000;
constexpr int32_t kStepGateRandom = 0x27C000;
constexpr int32_t kStepVelocityRandom = 0x2FC000;
// Plug-in to host: commands.
constexpr int32_t kPluginQueuePattern = 0x300002;
constexpr int32_t kPluginPatternLength = 0x300003;
constexpr int32_t kPluginSwing = 0x300005;
constexpr int32_t kPluginGroup = 0x300006;
constexpr int32_t kPluginTogglePattern = 0x300007;
constexpr int32_t kPluginCopyPattern = 0x300010; // + source 0..15, value the target
constexpr int32_t kPluginClearRandomLayer = 0x30011F;
constexpr int32_t kPluginClearPattern = 0x300100; // + pattern 0..15

constexpr int32_t StepIndex(int32_t base, int32_t key, int32_t step) { return base + key * 128 + step; }
constexpr int32_t PatternStepIndex(int32_t base, int32_t pattern, int32_t key, int32_t step)
{
    return base + pattern * 0x4000 + key * 128 + step;
}

// Sixteen chain flags as the used mask: pattern 0 in bit 15.
inline uint32_t PatternsUsedMask(const int32_t* chainFlags)
{
    uint32_t mask = 0;
    for (int32_t n = 0; n < kPatternCount; ++n)
        if (chainFlags[n])
            mask |= 1u << (15 - n);
    return mask;
}

// The pattern mode as the plug-in's group: 0 loop, 1 chain, 2 random, -1 none.
inline int32_t PatternGroup(float loopMode, float chainMode, float randomMode)
{
    if (loopMode == 1.0f)
        return 0;
    if (chainMode == 1.0f)
        return 1;
    if (randomMode == 1.0f)
        return 2;
    return -1;
}

// A protocol value as an integer, truncated toward zero; false for NaN, infinities and values
// outside [lo, hi] (converting those would be undefined).
inline bool ValueToInt(float value, int32_t lo, int32_t hi, int32_t& out)
{
    if (!std::isfinite(value))
        return false;
    const double t = std::trunc((double)value);
    if (t < (double)lo || t > (double)hi)
        return false;
    out = (int32_t)t;
    return true;
}

// The pattern length the drum machine is told: its grid ends at 64 steps.
inline float LengthValue(int32_t steps)
{
    return (float)(steps < 1 ? 1 : steps > kStepCount ? kStepCount : steps);
}

// The step a note starting at `start` shows on, with its key: false when the note has no step
// in the plug-in's grid (start not finite or outside 0..63, key outside 0..127).
inline bool NoteStep(float start, int32_t key, int32_t& step)
{
    if (key < 0 || key > 127 || !(start >= 0.0f) || !(start < (float)kStepCount))
        return false;
    step = (int32_t)start;
    return true;
}

// The gate and velocity messages of one note, handed to send(index, value); nothing for a note
// without a step. The velocity is sent within 0..127.
template <typename Send>
inline bool SendStepMessages(float start, int32_t key, int32_t velocity, Send&& send)
{
    int32_t step = 0;
    if (!NoteStep(start, key, step))
        return false;
    send(StepIndex(kHostStepGate, key, step), 1.0f);
    send(StepIndex(kHostStepVelocity, key, step), (float)(velocity < 0 ? 0 : velocity > 127 ? 127 : velocity));
    return true;
}

} // namespace drum_protocol
