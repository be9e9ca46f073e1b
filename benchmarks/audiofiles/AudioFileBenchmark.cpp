// The pattern detector's analysis and the MP3 reader, in time per input sample (the counters'
// "per_sample" rates are samples per second; real time at 44.1 kHz is 44100 of them).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/engine/AudioFile.h"
#include "host/engine/OnsetDetector.h"
#include "tests/drums/FileBytes.h"

namespace {

// Ten seconds of a beat: clicks on every eighth note over a chord and a little noise.
std::vector<float> Beat(size_t frames, float rate)
{
    // The noise starts from the same seed on each call, so equal arguments give equal sound and
    // runs can be compared.
    std::vector<float> v(frames);
    uint32_t r = 1;
    for (size_t i = 0; i < frames; ++i) {
        float t = (float)i / rate;
        r = r * 1664525u + 1013904223u;
        // The shift leaves 23 bits, so dividing by 4194304 (2 to the 22nd) gives 0 up to 2, and
        // taking 1 away centres the noise on zero before it is scaled to 0.01.
        v[i] = 0.2f * std::sin(6.2831853f * 220.0f * t) + 0.15f * std::sin(6.2831853f * 277.2f * t) +
               0.01f * ((float)(r >> 9) / 4194304.0f - 1.0f);
        // The spacing is counted in frames and does not follow rate: 11025 frames are a quarter of
        // a second at 44.1 kHz, an eighth note at 120 bpm. Each click is two frames long.
        if (i % 11025 < 2)
            v[i] += 0.7f;
    }
    return v;
}

void DetectorProcessFrame(benchmark::State& state)
{
    std::vector<float> sound = Beat(44100 * 2, 44100.0f);
    // Frames prepared once: only the detector is measured here.
    std::vector<std::vector<float>> frames;
    // Only whole blocks are taken: 88200 samples give 344 blocks of 256, and the last 136 samples
    // are left out.
    for (size_t b = 0; (b + 1) * 256 <= sound.size(); ++b) {
        float re[256], im[256];
        RealFft(256, false, sound.data() + b * 256, nullptr, re, im);
        std::vector<float> f(256, 0.0f);
        // Bins 40 to 79 are packed into one array of 256, the real part at k and the imaginary
        // part at 256 - k. Bin 40 goes to 40 and 216, bin 79 to 79 and 177, so the two halves
        // never overlap; the other places stay zero.
        for (int k = 40; k < 80; ++k) {
            f[k] = re[k];
            f[256 - k] = im[k];
        }
        frames.push_back(f);
    }
    // MemoryNeeded's result is divided by 4, the size of a float, to give the vector's length. The
    // vector is declared before the detector and so outlives it.
    std::vector<float> work(COnsetDetector::MemoryNeeded(256, 11) / 4);
    COnsetDetector d;
    d.Init(work.data(), 256, 11, 44100.0f);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.Process(frames[i].data()));
        // The prepared frames repeat in a ring for as many iterations as the library asks. The
        // detector is not initialised again at the wrap, so its state runs on from the last frame
        // into the first.
        if (++i == frames.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations() * 256);
    // Rate divides the samples by the elapsed time and invert turns that over into seconds per
    // sample: a million iterations in one second are 256 million samples, about 3.9e-9 each.
    state.counters["ns_per_sample"] = benchmark::Counter(
        256.0 * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(DetectorProcessFrame);

void Fft256(benchmark::State& state)
{
    std::vector<float> sound = Beat(256, 44100.0f);
    float re[256], im[256];
    for (auto _ : state) {
        RealFft(256, false, sound.data(), nullptr, re, im);
        benchmark::DoNotOptimize(re);
    }
    state.SetItemsProcessed(state.iterations() * 256);
    state.counters["ns_per_sample"] = benchmark::Counter(
        256.0 * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Fft256);

// The whole analysis: FFT of each block, the bins, the detector.
void DetectOnsetsWholeSound(benchmark::State& state)
{
    std::vector<float> sound = Beat(44100 * 10, 44100.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(DetectOnsetBlocks(sound.data(), sound.size(), 44100.0f));
    state.SetItemsProcessed(state.iterations() * (int64_t)sound.size());
    state.counters["ns_per_sample"] =
        benchmark::Counter((double)sound.size() * (double)state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Samples over 44100 are seconds of sound, and the rate divides them by the time spent: ten
    // seconds analysed in 20 ms shows as 500.
    state.counters["x_real_time"] = benchmark::Counter(
        (double)sound.size() * (double)state.iterations() / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(DetectOnsetsWholeSound)->Unit(benchmark::kMillisecond);

// An MP3 made by lame from the beat in stereo; empty when lame is missing.
std::vector<uint8_t> MakeMp3(int bitrate)
{
    // mkdtemp writes the name it picks over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/kova-bench-XXXXXX";
    if (!mkdtemp(dir))
        return {};
    std::string wav = std::string(dir) + "/beat.wav", mp3 = std::string(dir) + "/beat.mp3";
    std::vector<float> sound = Beat(44100 * 10, 44100.0f);
    FILE* f = std::fopen(wav.c_str(), "wb");
    if (!f)
        return {};
    // A frame is two channels of two bytes, hence four bytes: 441000 frames make 1764000 bytes of
    // data.
    uint32_t n = (uint32_t)sound.size(), bytes = n * 4;
    // Both helpers write the value as it lies in memory. WAV fields are little-endian, so the
    // header and samples come out right only on a little-endian machine.
    auto put32 = [f](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto put16 = [f](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make the 36.
    put32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(16);
    put16(1);
    put16(2);
    put32(44100);
    put32(44100 * 4);
    put16(4);
    put16(16);
    std::fwrite("data", 1, 4, f);
    put32(bytes);
    for (uint32_t i = 0; i < n; ++i) {
        // The beat peaks at no more than 0.2 + 0.15 + 0.01 + 0.7 = 1.06, which scales to 31800 and
        // still fits 16 bits; a factor of 32767 could overflow the cast.
        int16_t s = (int16_t)(sound[i] * 30000.0f);
        put16((uint16_t)s);
        put16((uint16_t)s);
    }
    std::fclose(f);
    std::string cmd = "lame --quiet -b " + std::to_string(bitrate) + " '" + wav + "' '" + mp3 + "'";
    std::vector<uint8_t> image;
    if (std::system(cmd.c_str()) == 0)
        image = ReadFileBytes(mp3);
    std::remove(wav.c_str());
    std::remove(mp3.c_str());
    // rmdir removes only an empty directory, so both files have to go first.
    rmdir(dir);
    return image;
}

void DecodeMp3(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count; the
    // static keeps lame to one run, and an empty result is kept in the same way.
    static std::vector<uint8_t> image = MakeMp3(192);
    if (image.empty()) {
        state.SkipWithError("lame made no MP3");
        return;
    }
    uint32_t frames = 0;
    for (auto _ : state) {
        // A fresh result for each pass, so the time includes allocating and freeing its samples.
        AudioFileData d;
        DecodeMp3File(image.data(), image.size(), d);
        frames = d.frames;
        benchmark::DoNotOptimize(d.samples.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)frames);
    state.counters["ns_per_sample"] =
        benchmark::Counter((double)frames * (double)state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_real_time"] = benchmark::Counter((double)frames * (double)state.iterations() / 44100.0,
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(DecodeMp3)->Unit(benchmark::kMillisecond);

} // namespace
