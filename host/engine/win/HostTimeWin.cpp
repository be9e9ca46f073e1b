/*
 * Wraps the winmm millisecond clock and its 1 ms resolution, requested and released in pairs.
 */
#include <windows.h>
#include <mmsystem.h>

#include "host/engine/HostTime.h"

uint32_t PlatformTimeMs()
{
    return (uint32_t)timeGetTime();
}

void PlatformTimerPeriod(bool begin)
{
    if (begin)
        timeBeginPeriod(1);
    else
        timeEndPeriod(1);
}
