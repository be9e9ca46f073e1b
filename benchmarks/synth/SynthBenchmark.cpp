// KovaSynthI's render cost per voice and sample (counter "per-voice-sample"), with a rich
// program: both oscillators (saw and FM), the filter on both, all three envelopes and both LFOs
// running, sixteen voices held.
#include "plugins/synth/SynthEngine.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace synth;

namespace {

void RichProgram(SynthEngine& e, float pente)
{
    const struct {
        int kind;
        float value;
    } values[] = {
        {kDco1Wave, 0.25f},        {kDco2Wave, 1.0f},           {kDco2Pulse, 0.3f},       {kDcoMix, 0.5f},
        {kDco1EnvFreq, 0.6f},      {kDco2EnvFreq, 0.55f},       {kDco1LfoFrequency, 1.0f / 3}, {kDco2LfoPulse, 2.0f / 3},
        {kDcoEnvAttack, 0.2f},     {kDcoEnvDecay, 0.5f},        {kDcoEnvSustain, 0.5f},   {kFilterDco1, 1.0f},
        {kFilterDco2, 1.0f},       {kFilterType, 0.0f},         {kFilterPente, pente},    {kFilterFrequency, 0.5f},
        {kFilterQ, 0.6f},          {kFilterEnvelop, 0.7f},      {kFilterLfoFrequency, 2.0f / 3},
        {kFilterEnvAttack, 0.3f},  {kFilterEnvDecay, 0.5f},     {kFilterEnvSustain, 0.5f}, {kLfo1Rate, 0.6f},
        {kLfo1Depth, 0.2f},        {kLfo2Rate, 0.5f},           {kLfo2Depth, 0.3f},       {kOutEnvAttack, 0.1f},
        {kOutEnvSustain, 0.8f},    {kOutLevel, 0.4f},           {kOutLfoBalance, 1.0f / 3},
    };
    for (const auto& v : values)
        e.setParameter(v.kind, v.value);
}

void BM_SixteenVoices(benchmark::State& state)
{
    SynthEngine engine;
    RichProgram(engine, state.range(0) ? 1.0f : 0.0f);
    for (int n = 0; n < kVoices; ++n)
        engine.HandleMidi(0x90, (uint8_t)(36 + 3 * n), 100);
    const int kFrames = (int)state.range(1);
    std::vector<float> left(kFrames), right(kFrames);
    engine.Process(left.data(), right.data(), kFrames); // all voices active
    for (auto _ : state) {
        engine.Process(left.data(), right.data(), kFrames);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    int active = 0;
    for (int v = 0; v < kVoices; ++v)
        active += engine.Voice(v).active;
    state.counters["voices"] = active;
    // Seconds per voice and sample, shown with its prefix ("38.5n" is 38.5 ns).
    state.counters["per-voice-sample"] = benchmark::Counter(
        (double)kFrames * active, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

// Blocks of 256 frames, and of 1 and 4096 so that neither a fixed cost per block nor a
// per-frame one hides behind the other; each at 24 and at 48 dB.
BENCHMARK(BM_SixteenVoices)
    ->ArgNames({"slope48", "frames"})
    ->ArgsProduct({{0, 1}, {1, 256, 4096}});
