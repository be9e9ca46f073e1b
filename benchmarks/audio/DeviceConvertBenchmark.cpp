// The device side of one block: the waveOut interleave and the ASIO conversions of a block of
// the default size, per channel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/engine/SampleConvert.h"
#include "sdk/asio/AsioTypes.h"

namespace {

// A sine of amplitude 0.9, so every sample stays below full scale. The phase sets where the wave
// starts: the interleave run passes 0 for the left channel and 1 for the right, so the two differ.
std::vector<float> Signal(int frames, float phase)
{
    std::vector<float> v((size_t)frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t)i] = 0.9f * std::sin(phase + 0.03f * (float)i);
    return v;
}

void WaveOutInterleave(benchmark::State& state)
{
    const int frames = (int)state.range(0);
    std::vector<float> l = Signal(frames, 0.0f), r = Signal(frames, 1.0f);
    std::vector<int16_t> out((size_t)frames * 2);
    for (auto _ : state) {
        InterleaveClampedInt16(l.data(), r.data(), out.data(), frames);
        benchmark::DoNotOptimize(out.data());
    }
    // Items are frames, not samples: a run of 2048 writes 4096 values to out and counts 2048.
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(WaveOutInterleave)->Arg(2048)->Arg(16384);

void AsioConvert(benchmark::State& state)
{
    const int frames = 2048;
    const int32_t type = (int32_t)state.range(0);
    std::vector<float> l = Signal(frames, 0.0f);
    // Eight bytes a frame is room for the widest format registered below, the 64-bit float; the
    // narrower ones leave the end of the buffer unused.
    std::vector<uint8_t> out((size_t)frames * 8);
    for (auto _ : state) {
        ConvertForAsioType(type, l.data(), out.data(), frames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(AsioConvert)
    ->Arg(ASIOSTInt16LSB)
    ->Arg(ASIOSTInt24LSB)
    ->Arg(ASIOSTInt32LSB)
    ->Arg(ASIOSTFloat32LSB)
    ->Arg(ASIOSTFloat64LSB)
    ->Arg(ASIOSTInt32LSB24)
    ->Arg(ASIOSTInt32MSB);

} // namespace

