// The recorder: the audio thread's share (the render's bus into the ring) and the GUI thread's
// pump writing WAV or encoding MP3, in ns per stereo frame. The MP3 pump runs through LAME's
// encoder library of this machine (libmp3lame), bound behind the same six entry points the host
// uses.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/engine/Lame.h"

namespace {

std::string TempFile(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// A stereo test signal with a different sine in each channel. At 44100 Hz the left one runs at
// 0.0627 x 44100 / 2π, about 440 Hz, and the right one at about 218 Hz. Peaks of 0.6 and 0.5 stay
// below full scale.
struct Tone {
    std::vector<float> l, r;
    explicit Tone(int frames) : l((size_t)frames), r((size_t)frames)
    {
        for (int i = 0; i < frames; ++i) {
            l[(size_t)i] = 0.6f * (float)std::sin(i * 0.0627);
            r[(size_t)i] = 0.5f * (float)std::sin(i * 0.0311);
        }
    }
};

// ---- the six entry points over libmp3lame
struct LameLib {
    void* (*init)() = nullptr;
    int (*setRate)(void*, int) = nullptr;
    int (*setChannels)(void*, int) = nullptr;
    int (*setBrate)(void*, int) = nullptr;
    int (*setMode)(void*, int) = nullptr;
    int (*initParams)(void*) = nullptr;
    int (*encode)(void*, const short*, int, unsigned char*, int) = nullptr;
    int (*flush)(void*, unsigned char*, int) = nullptr;
    int (*close)(void*) = nullptr;
    // True only when the library was loaded and all nine functions were found. The callbacks below
    // call through the pointers unchecked, so PumpBenchmark tests this before it installs them.
    bool ok = false;
    LameLib()
    {
        // The handle is never closed, which keeps the bound pointers valid until the process ends.
        void* h = dlopen("libmp3lame.so.0", RTLD_NOW);
        if (!h)
            return;
        // The cast takes its type from the member, and dlsym checks no signature, so each
        // declaration above must match LAME's own.
        auto bind = [h](auto& f, const char* name) { f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(h, name)); };
        bind(init, "lame_init");
        bind(setRate, "lame_set_in_samplerate");
        bind(setChannels, "lame_set_num_channels");
        bind(setBrate, "lame_set_brate");
        bind(setMode, "lame_set_mode");
        bind(initParams, "lame_init_params");
        bind(encode, "lame_encode_buffer_interleaved");
        bind(flush, "lame_encode_flush");
        bind(close, "lame_close");
        ok = init && setRate && setChannels && setBrate && setMode && initParams && encode && flush && close;
    }
};
LameLib& Lib()
{
    // Loaded on the first call and shared by all callbacks after that.
    static LameLib lib;
    return lib;
}
// LAME's worst case for one call, 1.25 x samples per channel + 7200 bytes: 1440 + 7200 = 8640.
constexpr uint32_t kOutSize = 1152 * 5 / 4 + 7200;

// Starts a LAME stream from the host's configuration bytes and returns 0 on success. The size
// reported in samples counts both channels, so 2304 means 1152 stereo frames.
uint32_t Init(void* config, uint32_t* samples, uint32_t* size, void** stream)
{
    // Rate and bitrate are put together from single bytes, lowest first, whatever their alignment:
    // 0x44, 0xAC, 0x00 gives 44100.
    const uint8_t* c = static_cast<const uint8_t*>(config);
    uint32_t rate = (uint32_t)c[kLameRateOffset] | ((uint32_t)c[kLameRateOffset + 1] << 8) |
                    ((uint32_t)c[kLameRateOffset + 2] << 16);
    int kbps = c[kLameBitrateOffset] | (c[kLameBitrateOffset + 1] << 8);
    void* g = Lib().init();
    Lib().setRate(g, (int)rate);
    Lib().setChannels(g, 2);
    Lib().setBrate(g, kbps);
    Lib().setMode(g, 0);
    // The settings above take effect here, so they must all come before this call.
    if (Lib().initParams(g) < 0)
        return 1;
    *samples = 2304;
    *size = kOutSize;
    *stream = g;
    return 0;
}
uint32_t Encode(void* s, uint32_t n, const int16_t* pcm, uint8_t* out, uint32_t* bytes)
{
    // n counts the values of both channels while LAME wants samples per channel: 2304 becomes
    // 1152. A result of 0 is normal, as LAME may hold input back until it can complete a frame;
    // only a negative one is an error.
    int r = Lib().encode(s, pcm, (int)n / 2, out, (int)kOutSize);
    *bytes = r > 0 ? (uint32_t)r : 0;
    return r < 0 ? 1 : 0;
}
uint32_t Deinit(void* s, uint8_t* out, uint32_t* bytes)
{
    // Fetches what LAME still holds back, so it has to run before CloseStream frees the handle.
    int r = Lib().flush(s, out, (int)kOutSize);
    *bytes = r > 0 ? (uint32_t)r : 0;
    return 0;
}
uint32_t CloseStream(void* s)
{
    Lib().close(s);
    return 0;
}
// Does nothing, like VbrHeader; both just complete the table of six entry points.
void Version(void*) {}
uint32_t VbrHeader(const char*)
{
    return 0;
}

// The audio thread's share: one render block of 512 frames into the ring.
void BM_RecorderPushBlock(benchmark::State& state)
{
    const int frames = (int)state.range(0);
    Tone tone(frames);
    CLame rec;
    std::string path = TempFile("kova-bench-push.wav");
    if (rec.Open(path.c_str(), 44100) != 0) {
        state.SkipWithError("cannot open");
        return;
    }
    for (auto _ : state) {
        rec.PushBlock(tone.l.data(), tone.r.data(), frames);
        // Drained at once, as a timer that keeps up would (nothing is written here).
        rec.readIndex.store(rec.writeIndex.load());
    }
    // A rate divides the frames by the elapsed seconds, and the inversion makes that seconds per
    // frame: 512,000 frames in 1.024 ms show as 2 ns.
    state.counters["ns/frame"] = benchmark::Counter((double)frames * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    rec.Close();
    std::remove(path.c_str());
}
BENCHMARK(BM_RecorderPushBlock)->Arg(64)->Arg(512)->Arg(4096);

// The GUI thread's share: one ring buffer written (WAV, 4096 frames) or encoded (MP3, 1152).
void PumpBenchmark(benchmark::State& state, bool mp3)
{
    CLame rec;
    LameEncoderApi api;
    if (mp3) {
        if (!Lib().ok) {
            state.SkipWithError("libmp3lame.so.0 not found");
            return;
        }
        api.beInitStream = Init;
        api.beEncodeChunk = Encode;
        api.beDeinitStream = Deinit;
        api.beCloseStream = CloseStream;
        api.beVersion = Version;
        api.beWriteVBRHeader = VbrHeader;
        rec.SetEncoder(&api);
    }
    std::string path = TempFile(mp3 ? "kova-bench-pump.mp3" : "kova-bench-pump.wav");
    if (rec.Open(path.c_str(), 44100) != 0) {
        state.SkipWithError("cannot open");
        return;
    }
    // Read after Open because the buffer size depends on the format. It counts both channels, so
    // half of it is the number of frames.
    const int frames = (int)rec.samplesPerBuffer / 2;
    Tone tone(frames);
    int64_t written = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // One push fills exactly one buffer, so each timed Pump finds one to process; the push
        // itself is not timed.
        rec.PushBlock(tone.l.data(), tone.r.data(), frames);
        // Keep WAV files well below their size limit.
        if (!mp3 && rec.bytesWritten > (1u << 30)) {
            // Reopening the same path starts a new file, and it happens while the timer is paused.
            rec.Close();
            rec.Open(path.c_str(), 44100);
        }
        state.ResumeTiming();
        rec.Pump();
        written += frames;
    }
    state.counters["ns/frame"] =
        benchmark::Counter((double)written, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    rec.Close();
    std::remove(path.c_str());
}
void BM_PumpWave(benchmark::State& state)
{
    PumpBenchmark(state, false);
}
void BM_PumpMp3(benchmark::State& state)
{
    PumpBenchmark(state, true);
}
BENCHMARK(BM_PumpWave);
BENCHMARK(BM_PumpMp3);

} // namespace
