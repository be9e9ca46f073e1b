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
    for (const CParamEvent* e : s->plugin->params.Items()) {
        const auto& points = e->songEvents.Items();
        for (size_t i = 1; i < points.size(); ++i) {
            if (points[i - 1]->time > points[i]->time)
                __builtin_trap(); // the list must stay in time order
        }
    }
    FreeAllRetired();
    return 0;
}
