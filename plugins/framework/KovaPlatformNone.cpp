// Builds without Windows have no module resources and no registry.
#include "plugins/framework/KovaPlatform.h"

bool KovaPlatformFindResource(const char*, int, const void**, size_t*)
{
    return false;
}

void KovaPlatformReadBaseFolder(char* buf, size_t cap)
{
    if (buf && cap)
        buf[0] = 0;
}
