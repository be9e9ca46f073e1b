// Chunks and factory bank images from outside, into both effects. The first byte picks the
// effect and the kind of data; whatever is taken, the effect must then render finite sound.
#include "plugins/flanger/KovaFlanger.h"
#include "plugins/reverb/KovaReverb.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Drives the flanger or the reverb, by the top bit of the first byte, through one of four ways in:
// preset chunk, bank chunk, factory bank image or single parameters. Afterwards the parameters
// must lie in 0..1 and 64 rendered frames must be finite, or the run aborts. Each effect type
// keeps one instance, so state carries over between inputs.
VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

template <class Effect>
void Exercise(uint8_t mode, const uint8_t* data, size_t size)
{
    static Effect* effect = new Effect(Host);
    Effect& e = *effect;
    std::vector<uint8_t> copy(data, data + size);
    switch (mode % 4) {
    case 0:
        e.setChunk(copy.data(), (VstInt32)copy.size(), true);
        break;
    case 1:
        // The program number reuses the first byte of the chunk itself, and only a chunk the
        // effect took is followed by a program change.
        if (e.setChunk(copy.data(), (VstInt32)copy.size(), false))
            e.setProgram(size ? data[0] % 64 : 0);
        break;
    case 2:
        e.LoadFactoryBankImage(copy.data(), copy.size());
        e.setProgram(size > 1 ? data[1] % 64 : 0);
        break;
    case 3:
        for (size_t i = 0; i + 5 <= size; i += 5) {
            float v;
            std::memcpy(&v, data + i + 1, 4);
            // The signed byte also gives negative indices, -128 to 127.
            e.setParameter((int8_t)data[i], v);
        }
        break;
    }
    for (VstInt32 i = 0; i < e.getAeffect()->numParams; ++i) {
        float v = e.getParameter(i);
        // Written as a negated range so that NaN, which fails both comparisons, aborts too.
        if (!(v >= 0.0f && v <= 1.0f))
            std::abort();
    }
    float in[64], outL[64], outR[64];
    for (int i = 0; i < 64; ++i)
        in[i] = (i & 1) ? 1.0f : -1.0f;
    float* ins[2] = {in, in};
    float* outs[2] = {outL, outR};
    e.processReplacing(ins, outs, 64);
    for (int i = 0; i < 64; ++i)
        if (!std::isfinite(outL[i]) || !std::isfinite(outR[i]))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t mode = data[0];
    if (mode & 0x80)
        Exercise<KovaFlanger>(mode, data + 1, size - 1);
    else
        Exercise<KovaReverb>(mode, data + 1, size - 1);
    return 0;
}
