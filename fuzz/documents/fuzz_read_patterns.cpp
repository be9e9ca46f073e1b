// ReadPatterns on any bytes: step counts, keys and note order stay valid; then the block is
// written back.
#include "DocumentFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    docfuzz::TheWorld();
    CInstrument* s = docfuzz::TheStrip();
    s->stepNumber = 64; // the reader resets the patterns itself, but sets this only when named
    if (FILE* f = docfuzz::Open(data, size)) {
        ReadPatterns(s, f);
        std::fclose(f);
    }
    for (const CPattern* p : s->patterns) {
        if (p->stepCount < 1 || p->stepCount > 16384)
            __builtin_trap();
        docfuzz::CheckNoteOrder(p);
        for (const CNote* n : p->notes.Items()) {
            if (n->key < 0 || n->key > 127)
                __builtin_trap();
        }
    }
    if (FILE* out = std::fopen("/dev/null", "wb")) {
        WritePattern(s, out);
        std::fclose(out);
    }
    FreeAllRetired();
    return 0;
}
