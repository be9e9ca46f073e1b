// setChunk with any bytes: preset or bank, any size; then a short render of what was loaded.
#include "plugins/synth/SynthEngine.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int FixedRandom(void*) { return 12345; }
int64_t FixedClock(void*) { return 1000; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static synth::SynthEngine* engine = [] {
        auto* e = new synth::SynthEngine;
        e->SetRandom(&FixedRandom, nullptr);
        e->SetClock(&FixedClock, nullptr);
        return e;
    }();
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    // The two real sizes are reached by padding; any other size is tried as it is.
    std::vector<uint8_t> bytes(data + 1, data + size);
    const int sizes[] = {synth::kPresetChunkSize, synth::kBankChunkSize, synth::kOldBankChunkSize, (int)bytes.size()};
    const int want = sizes[mode & 3];
    if ((mode & 3) != 3)
        bytes.resize((size_t)want, 0);
    const bool preset = (mode & 4) != 0;
    int taken = engine->setChunk(bytes.empty() ? nullptr : bytes.data(), (int)bytes.size(), preset);
    if (taken && !preset)
        engine->setProgram((mode >> 3) & 127);
    engine->ResetVoices();
    engine->HandleMidi(0x90, 60, 100);
    engine->HandleMidi(0x90, 127, 127);
    float left[256], right[256];
    engine->Process(left, right, 256);
    for (int i = 0; i < 256; ++i)
        if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
            std::abort();
    void* out = nullptr;
    int n = engine->getChunk(&out, preset);
    if (n != (preset ? synth::kPresetChunkSize : synth::kBankChunkSize))
        std::abort();
    return 0;
}
