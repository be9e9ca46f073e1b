// The host's send names: read only from committed, readable pages of this process.
#include "plugins/drums/DrumPatternProtocol.h"

#include <windows.h>

namespace {

bool Readable(DWORD protect)
{
    if (protect & (PAGE_GUARD | PAGE_NOACCESS))
        return false;
    return (protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                       PAGE_EXECUTE_WRITECOPY)) != 0;
}

} // namespace

bool PlatformReadHostText(uintptr_t address, char* out, size_t cap)
{
    size_t n = 0;
    uintptr_t at = address;
    while (n + 1 < cap) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery((const void*)at, &info, sizeof info) != sizeof info || info.State != MEM_COMMIT ||
            !Readable(info.Protect))
            break;
        const uintptr_t end = (uintptr_t)info.BaseAddress + info.RegionSize;
        const char* p = (const char*)at;
        while (at < end && n + 1 < cap) {
            const char ch = *p++;
            ++at;
            if (!ch) {
                out[n] = 0;
                return true;
            }
            out[n++] = ch;
        }
    }
    out[n] = 0;
    // A text that ran into unreadable memory is not the host's.
    if (n + 1 < cap) {
        out[0] = 0;
        return false;
    }
    return true;
}
