// Builds without Windows cannot check an address: nothing is read there.
#include "plugins/drums/DrumPatternProtocol.h"

bool PlatformReadHostText(uintptr_t, char* out, size_t cap)
{
    if (out && cap)
        out[0] = 0;
    return false;
}
