// The messages the host and KovaDrums exchange through setParameter: indices and their meaning
// are shared by both sides.
#pragma once

#include <cstdint>

namespace drum_protocol {

// Host to plug-in: commands (the value is the argument).
constexpr int32_t kHostPlayPosition = 0x500001;
constexpr int32_t kHostPatternNumber = 0x500002;
constexpr int32_t kHostPatternLength = 0x500003;
constexpr int32_t kHostClearSteps = 0x500004;
constexpr int32_t kHostSwing = 0x500005;
constexpr int32_t kHostGroup = 0x500006;
constexpr int32_t kHostPatternsUsed = 0x500008;
constexpr int32_t kHostPlayingPattern = 0x500009;
constexpr int32_t kHostText = 0x510000;
// Host to plug-in: step data, + key x 128 + step (steps 0..63).
constexpr int32_t kHostStepGate = 0x400000;
constexpr int32_t kHostStepVelocity = 0x480000;
constexpr int32_t kStepCount = 64;

constexpr int32_t StepIndex(int32_t base, int32_t key, int32_t step) { return base + key * 128 + step; }

} // namespace drum_protocol
