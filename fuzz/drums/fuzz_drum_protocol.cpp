// Random (index, value) sequences into both sides of the drum pattern protocol: the plug-in's
// decoder (with its gestures and fills in between) and the host's decoder of the plug-in's
// reports into a strip's patterns. Every record is 9 bytes: index (4), value (4), a selector (1).
#include "host/engine/SwapList.h"
#include "host/model/DrumStepProtocol.h"
#include "host/model/Instrument.h"
#include "plugins/drums/DrumPatternProtocol.h"

#include <cstdint>
#include <cstring>

namespace {

class Owner : public DrumProtocolOwner {
public:
    uint32_t reports = 0;
    int32_t notes[8] = {36, 37, 38, 38, 40, 41, 200, -1};
    float densities[8] = {0.5f, 1.0f, -1.0f, 0.0f, 1e30f, -0.0f, 0.2f, 2.0f};
    void Report(int32_t, float) override { ++reports; }
    int32_t ChannelNote(int32_t c) override { return notes[c & 7]; }
    float StoredDensity(int32_t c) override { return densities[c & 7]; }
};

bool NoText(uintptr_t, char* out, size_t cap)
{
    if (cap)
        out[0] = 0;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetDrumHostTextReader(&NoText);
    Owner owner;
    DrumPatternProtocol plugin(&owner);
    uint32_t seed = 1;
    plugin.SetRandom([&seed] { return (int32_t)((seed = seed * 1664525u + 1013904223u) >> 8); });
    // One strip for the run; what the reports may change in it is put back before each input.
    static CInstrument& strip = *new CInstrument;
    strip.ResetPatterns();
    strip.previewPattern->ClearNotes();
    for (CParamEvent* p : strip.mixParams)
        for (auto& list : p->patternEvents)
            if (!list.empty())
                list.Clear();
    strip.selectedPattern = strip.playingPattern = 0;
    strip.queuedPattern = -1;
    for (size_t at = 0; at + 9 <= size; at += 9) {
        int32_t index;
        float value;
        std::memcpy(&index, data + at, 4);
        std::memcpy(&value, data + at + 4, 4);
        const uint8_t pick = data[at + 8];
        plugin.Decode(index, value, (pick & 1) != 0);
        DecodeDrumReport(&strip, index, value);
        const int32_t c = (pick >> 1) & 7, step = index & 0x7F;
        switch (pick >> 4) {
        case 1: plugin.StoreStep(c, step, value, value, 0.0f); plugin.StepEdited(c, step); break;
        case 2: plugin.RandomFill(c, index & 7); break;
        case 3: plugin.RandomFillAll(); break;
        case 4: plugin.ClearRandomLayer(); break;
        case 5: plugin.CommitRandomLayer(); break;
        case 6: plugin.PatternGesture(c % 3, index & 31, (index >> 5) & 31); break;
        case 7: plugin.PatternLength(index); plugin.Swing(value); plugin.Group(index % 5); break;
        default: break;
        }
        plugin.TakeChanges();
    }
    for (int32_t c = 0; c < 8; ++c)
        for (int32_t s = 0; s < 64; ++s)
            if (!(plugin.Velocity(c, s) >= 0.0f && plugin.Velocity(c, s) <= 127.0f))
                __builtin_trap();
    for (CPattern* p : strip.patterns)
        if (p->stepCount < 1)
            __builtin_trap();
    FreeAllRetired();
    return 0;
}
