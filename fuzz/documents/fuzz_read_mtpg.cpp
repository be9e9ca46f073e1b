// ReadMtpgPatterns on any bytes: notes stay within the drum keys and patterns keep a step count.
#include "DocumentFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    docfuzz::TheWorld();
    CInstrument* s = docfuzz::TheStrip(); // the reader resets the patterns and their chain flags itself
    if (FILE* f = docfuzz::Open(data, size)) {
        ReadMtpgPatterns(s, f);
        std::fclose(f);
    }
    for (const CPattern* p : s->patterns) {
        if (p->stepCount < 1)
            __builtin_trap();
        docfuzz::CheckNoteOrder(p);
        for (const CNote* n : p->notes.Items()) {
            if (n->key < 36 || n->key > 43)
                __builtin_trap();
        }
    }
    FreeAllRetired();
    return 0;
}
