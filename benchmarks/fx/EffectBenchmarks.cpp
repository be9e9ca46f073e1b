// processReplacing of each effect on 256-frame stereo blocks; the counter ns_per_frame is the
// figure to watch (goal: at most 40).
#include "plugins/flanger/KovaFlanger.h"
#include "plugins/reverb/KovaReverb.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kFrames = 256;

VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

template <class Effect>
void Run(benchmark::State& state, Effect& e)
{
    std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames);
    uint32_t x = 1;
    for (int i = 0; i < kFrames; ++i) {
        x = x * 1664525u + 1013904223u;
        inL[(size_t)i] = (float)(x >> 8) / 16777216.0f - 0.5f;
        inR[(size_t)i] = -inL[(size_t)i];
    }
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    for (auto _ : state) {
        e.processReplacing(ins, outs, kFrames);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["ns_per_frame"] = benchmark::Counter(
        (double)state.iterations() * kFrames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReverbProcessReplacing(benchmark::State& state)
{
    KovaReverb e(Host);
    e.setSampleRate(44100.0f);
    e.setProgram((VstInt32)state.range(0));
    Run(state, e);
}
BENCHMARK(BM_ReverbProcessReplacing)->Arg(0)->Arg(4)->Arg(8);

void BM_FlangerProcessReplacing(benchmark::State& state)
{
    KovaFlanger e(Host);
    e.setSampleRate(44100.0f);
    e.setProgram((VstInt32)state.range(0));
    Run(state, e);
}
BENCHMARK(BM_FlangerProcessReplacing)->Arg(0)->Arg(1);

} // namespace
