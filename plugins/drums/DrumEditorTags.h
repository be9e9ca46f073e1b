// The tags of KovaDrums' editor and what they map to. Platform-free.
#pragma once

#include <cstdint>

namespace drumtags {

constexpr int32_t kDecay = 8;
constexpr int32_t kReverse = 9;
constexpr int32_t kLoop = 10;
constexpr int32_t kWave = 16;
constexpr int32_t kNote = 22;
constexpr int32_t kWeb = 23;
constexpr int32_t kPatternSelect = 24;
constexpr int32_t kLoopSelect = 25;
constexpr int32_t kFirstGroup = 26;  // 26..28
constexpr int32_t kFirstPage = 29;   // 29..32
constexpr int32_t kSwing = 33;
constexpr int32_t kRandomAll = 34;
constexpr int32_t kClearRandom = 35;
constexpr int32_t kCommitRandom = 36;

// A channel strip's tags: base 0x2000 + 32 x channel, plus the sub-tag.
constexpr int32_t kStripBase = 0x2000;
constexpr int32_t StripTag(int32_t channel, int32_t sub)
{
    return kStripBase + 32 * channel + sub;
}
enum StripSub {
    kSteps = 0,
    kRandom,
    kVTune,
    kTune,
    kVLevel,
    kLevel,
    kPan,
    kSend1,
    kSend2,
    kPrevious,
    kSelect,
    kNext,
    kSolo,
    kLabel,
    kMute,
    kStripControls
};
inline bool IsStripTag(int32_t tag)
{
    return tag >= kStripBase && tag <= 0x100FF;
}
inline int32_t StripChannel(int32_t tag)
{
    return (tag & 0x1FFF) >> 5;
}
inline int32_t StripSubTag(int32_t tag)
{
    return tag & 0x1F;
}
// The drum parameter kind a strip knob or button edits, -1 for none.
int32_t StripKind(int32_t sub);

} // namespace drumtags

// The parameter index of a tag of the editor whose channel selected is selectedChannel; -1
// for a tag without a parameter.
int32_t DrumTagToParameter(int32_t tag, int32_t selectedChannel);
