// processReplacing of each effect on stereo blocks of noise; the counter ns_per_frame is the
// figure to watch (goal: at most 8 at 256 frames). The first argument is the factory program,
// the second the block length: 256, and 1 and 4096 so that neither a fixed cost per block nor a
// per-frame one hides behind the other.
#include "FactoryBanks.h"
#include "plugins/flanger/KovaFlanger.h"
#include "plugins/reverb/KovaReverb.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

template <class Effect>
void Run(benchmark::State& state, Effect& e)
{
    const int frames = (int)state.range(1);
    std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
    uint32_t x = 1;
    for (int i = 0; i < frames; ++i) {
        x = x * 1664525u + 1013904223u;
        inL[(size_t)i] = (float)(x >> 8) / 16777216.0f - 0.5f;
        inR[(size_t)i] = -inL[(size_t)i];
    }
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    for (auto _ : state) {
        e.processReplacing(ins, outs, frames);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["ns_per_frame"] = benchmark::Counter(
        (double)state.iterations() * frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReverbProcessReplacing(benchmark::State& state)
{
    UseFactoryBank bank(FactoryBank::Reverb);
    KovaReverb e(Host);
    e.setSampleRate(44100.0f);
    e.setProgram((VstInt32)state.range(0));
    Run(state, e);
}
BENCHMARK(BM_ReverbProcessReplacing)
    ->ArgNames({"program", "frames"})
    ->Args({0, 256})
    ->Args({4, 256})
    ->Args({8, 256})
    ->Args({4, 1})
    ->Args({4, 4096});

void BM_FlangerProcessReplacing(benchmark::State& state)
{
    UseFactoryBank bank(FactoryBank::Flanger);
    KovaFlanger e(Host);
    e.setSampleRate(44100.0f);
    e.setProgram((VstInt32)state.range(0));
    Run(state, e);
}
BENCHMARK(BM_FlangerProcessReplacing)
    ->ArgNames({"program", "frames"})
    ->Args({0, 256})
    ->Args({1, 256})
    ->Args({1, 1})
    ->Args({1, 4096});

} // namespace
