// Low memory for the send names (builds without Windows): one page mapped below 2^32.
#if !defined(_WIN32)
#include "host/model/DrumStepProtocol.h"

#include <sys/mman.h>

#include <cstdint>

char* DrumTextMemory()
{
    static char* memory = [] {
        for (uintptr_t at = 0x100000; at < 0x1000000; at += 0x10000) {
            void* p = mmap((void*)at, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (p == (void*)at)
                return (char*)p;
            if (p != MAP_FAILED)
                munmap(p, 4096);
        }
        return (char*)nullptr;
    }();
    return memory;
}
#endif
