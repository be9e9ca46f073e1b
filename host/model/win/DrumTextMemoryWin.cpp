// Low memory for the send names: the first free 64 KB block below 2^32, so that a float holds
// the address of either text exactly in both Windows builds.
#include "host/model/DrumStepProtocol.h"

#include <windows.h>

#include <cstdint>

char* DrumTextMemory()
{
    static char* memory = [] {
        for (uint64_t at = 0x10000; at < 0xFFFF0000ull; at += 0x10000) {
            MEMORY_BASIC_INFORMATION info;
            if (VirtualQuery((void*)(uintptr_t)at, &info, sizeof info) == sizeof info && info.State != MEM_FREE) {
                const uint64_t next = ((uint64_t)(uintptr_t)info.BaseAddress + info.RegionSize + 0xFFFF) & ~0xFFFFull;
                at = (next > at ? next : at + 0x10000) - 0x10000;
                continue;
            }
            void* p = VirtualAlloc((void*)(uintptr_t)at, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
            if (p)
                return (char*)p;
        }
        return (char*)nullptr;
    }();
    return memory;
}
