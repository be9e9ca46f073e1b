// Sixteen KovaSampler voices sounding at once: the cost of one output frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "plugins/sampler/SamplerEngine.h"
#include "tests/drums/WavBytes.h"

namespace {

// Serves a stereo 16-bit WAV of two seconds of noise-like data for any path.
class BenchHost : public sampler::SamplerHost {
  public:
    uint32_t now = 1000;
    bool ReadWholeFile(const char*, std::vector<uint8_t>& bytes) override
    {
        const uint32_t frames = 88200;
        std::vector<int16_t> samples(frames * 2);
        uint32_t r = 1;
        for (int16_t& v : samples) {
            r = r * 1664525u + 1013904223u;
            v = (int16_t)(uint16_t)(r >> 16);
        }
        bytes = wavbytes::MakeWav16(samples, 2);
        return true;
    }
    uint32_t TickCount() override { return ++now; }
};

void SixteenVoices(benchmark::State& state)
{
    BenchHost host;
    sampler::SamplerEngine e("", &host);
    // Four slots, every voice looping with envelope on level and pitch.
    for (int s = 0; s < 4; ++s) {
        if (s > 0)
            e.AddSlot();
        e.SetSlotPath(s, "noise.wav");
        e.SetParameter(s * 19 + sampler::kWaveEnd, 1.0f);
        e.SetParameter(s * 19 + sampler::kLoop, 1.0f);
        e.SetParameter(s * 19 + sampler::kEnvLevel, 1.0f);
        e.SetParameter(s * 19 + sampler::kEnvTune, 0.6f);
        e.SetParameter(s * 19 + sampler::kRootKey, 40.0f + 12.0f * s);
        e.SetParameter(s * 19 + sampler::kWave, 0.0f);
    }
    for (int v = 0; v < 16; ++v) {
        uint8_t on[4] = {0x90, (uint8_t)(33 + 5 * v), 100, 0};
        e.ExecuteMidi(on);
    }
    constexpr int kFrames = 512;
    std::vector<float> left(kFrames), right(kFrames);
    for (auto _ : state) {
        e.Process(left.data(), right.data(), kFrames);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    int sounding = 0;
    for (int v = 0; v < 16; ++v)
        sounding += e.GetVoice(v).active;
    state.counters["voices"] = sounding;
    // Shown as time per frame (e.g. "250ns").
    state.counters["per_frame"] = benchmark::Counter(
        (double)kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(SixteenVoices);

} // namespace
