// KovaDrums' editor in frame pixels: a channel strip's top edge and its step buttons.
#pragma once

namespace drumeditor {

inline int StripTop(int channel)
{
    return 128 + 51 * channel;
}
// The middle of step k's button.
inline int StepX(int k)
{
    return 10 + 24 * k + 12;
}
inline int StepY(int channel)
{
    return StripTop(channel) + 30;
}

} // namespace drumeditor
