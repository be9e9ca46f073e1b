// KovaSynthI's render cost per voice and sample (counter "per-voice-sample"), with a rich
// program: both oscillators (saw and FM), the filter on both, all three envelopes and both LFOs
// running, sixteen voices held. Beside it, the effect's block as a host calls it, what a program
// chosen on the host's thread costs the audio thread at its next block start, and an automated
// store beside chunk copies.
#include "plugins/synth/KovaSynth.h"
#include "plugins/synth/SynthEngine.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>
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

void HoldSixteenNotes(SynthEngine& engine)
{
    for (int n = 0; n < kVoices; ++n)
        engine.HandleMidi(0x90, (uint8_t)(36 + 3 * n), 100);
}

void BM_EffectBlock(benchmark::State& state)
{
    KovaSynth effect(nullptr);
    RichProgram(effect.Engine(), 0.0f);
    HoldSixteenNotes(effect.Engine());
    const int kFrames = (int)state.range(0);
    std::vector<float> left(kFrames), right(kFrames);
    float* outs[2] = {left.data(), right.data()};
    effect.processReplacing(nullptr, outs, kFrames);
    for (auto _ : state) {
        effect.processReplacing(nullptr, outs, kFrames);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
}

// The store on the host's thread and the voices' update at the audio thread's next block start.
void BM_ProgramChange(benchmark::State& state)
{
    SynthEngine engine;
    HoldSixteenNotes(engine);
    int program = 0;
    for (auto _ : state) {
        engine.StoreProgram(program++ & (kNumPrograms - 1));
        engine.ApplyProgram();
        benchmark::ClobberMemory();
    }
}

// The audio thread's automation call, alone and while another thread takes chunks (the
// autosave; preset chunks, so that copies also finish while the stores go on): a store takes no
// lock and never waits for the copy. The counter "copies" tells how many copies finished.
void BM_AutomationBesideChunks(benchmark::State& state)
{
    KovaSynth effect(nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> copies{0};
    std::thread reader;
    if (state.range(0))
        reader = std::thread([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                void* data = nullptr;
                effect.getChunk(&data, true);
                copies.fetch_add(1, std::memory_order_relaxed);
            }
        });
    int i = 0;
    for (auto _ : state)
        effect.setParameter(kFilterFrequency, (float)(i++ & 127) / 127.0f);
    stop.store(true);
    if (reader.joinable())
        reader.join();
    state.counters["copies"] = (double)copies.load();
}

} // namespace

// Blocks of 256 frames, and of 1 and 4096 so that neither a fixed cost per block nor a
// per-frame one hides behind the other; each at 24 and at 48 dB.
BENCHMARK(BM_SixteenVoices)
    ->ArgNames({"slope48", "frames"})
    ->ArgsProduct({{0, 1}, {1, 256, 4096}});
BENCHMARK(BM_EffectBlock)->ArgNames({"frames"})->Arg(1)->Arg(256);
BENCHMARK(BM_ProgramChange);
BENCHMARK(BM_AutomationBesideChunks)->ArgNames({"reader"})->Arg(0)->Arg(1);
