// CInstrument::Read on any bytes: the first byte picks the file version (old or new assignment
// form) and whether the plug-in keeps its state in chunks; then Write must still work.
#include "DocumentFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    docfuzz::World& w = docfuzz::TheWorld();
    if (size < 1)
        return 0;
    w.audio.fileVersion = (data[0] & 1) ? 1.5f : 0.0f;
    w.libs.chunks = (data[0] & 2) != 0;
    CInstrument* s = docfuzz::NewStrip(false);
    if (FILE* f = docfuzz::Open(data + 1, size - 1)) {
        s->Read(f);
        std::fclose(f);
    }
    if (FILE* out = std::fopen("/dev/null", "wb")) {
        s->Write(out, true);
        std::fclose(out);
    }
    docfuzz::Done(s);
    return 0;
}
