/*
 * Maps the tags of the drum editor's controls to parameter indices, laid out as kDrumKinds
 * consecutive parameters per channel.
 */
#include "plugins/drums/DrumEditorTags.h"

#include "plugins/drums/KovaDrums.h"

int32_t drumtags::StripKind(int32_t sub)
{
    switch (sub) {
    case kVTune:
        return kDrumTuneVelocity;
    case kTune:
        return kDrumTune;
    case kVLevel:
        return kDrumLevelVelocity;
    case kLevel:
        return kDrumLevel;
    case kPan:
        return kDrumPan;
    case kSend1:
        return kDrumEffect1;
    case kSend2:
        return kDrumEffect2;
    case kMute:
        return kDrumMute;
    default:
        return -1;
    }
}

int32_t DrumTagToParameter(int32_t tag, int32_t selectedChannel)
{
    using namespace drumtags;
    if (IsStripTag(tag)) {
        const int32_t kind = StripKind(StripSubTag(tag));
        const int32_t channel = StripChannel(tag);
        if (kind < 0)
            return -1;
        // Tag 0x2043 is channel 2, sub-tag 3 (kTune), giving 2 * kDrumKinds + kDrumTune.
        return channel * kDrumKinds + kind;
    }
    // These tags serve directly as the kind: kDecay with channel 1 selected gives kDrumKinds + 8.
    if ((tag == kDecay || tag == kReverse || tag == kLoop) && selectedChannel >= 0 &&
        selectedChannel < kDrumChannelsInUse)
        return selectedChannel * kDrumKinds + tag;
    return -1;
}
