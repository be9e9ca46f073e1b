#include "host/engine/PluginFrame.h"

#include "common/BoundedText.h"

#include <cstring>

int FrameHeaderZone(int x, int y)
{
    if (y > 26 || x > 305 || x < 0 || y < 0)
        return kFrameNone;
    if (x < 63)
        return kFrameMenu;
    if (x < 96)
        return kFramePrevious;
    if (x < 266)
        return kFrameName;
    return kFrameNext;
}

int FrameStepProgram(int current, int delta, int count)
{
    // The current program comes from the plug-in: any int, so no overflow on the step.
    long long p = (long long)current + delta;
    return p >= 0 && p < count ? (int)p : -1;
}

bool FrameRenameText(const char* current, const char* entered, char* out, size_t outSize)
{
    char cut[24];
    CopyText(cut, entered ? entered : "");
    // Compared before out is written: out may be the current name's own buffer.
    bool changed = std::strcmp(cut, current ? current : "") != 0;
    CopyText(out, outSize, cut);
    return changed;
}
