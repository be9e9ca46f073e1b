// ReadParamEvents on any bytes into a plug-in with three automated parameters.
#include "DocumentFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    docfuzz::TheWorld();
    CInstrument* s = docfuzz::TheStrip();
    for (CParamEvent* e : s->plugin->params.Items())
        docfuzz::ClearAutomation(e);
    if (FILE* f = docfuzz::Open(data, size)) {
        ReadParamEvents(s->plugin, f);
        std::fclose(f);
    }
    for (const CParamEvent* e : s->plugin->params.Items())
        docfuzz::CheckPointOrder(e->songEvents);
    FreeAllRetired();
    return 0;
}
