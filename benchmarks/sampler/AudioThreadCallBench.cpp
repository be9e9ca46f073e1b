// A Wave set and a program change on the host's audio thread between blocks while another
// thread reads a slow sample file (50 ms a read, one after the other): the call's own time.
// Each iteration waits (untimed) for a read to begin.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "plugins/sampler/SamplerEngine.h"
#include "tests/drums/WavBytes.h"

namespace {

using Clock = std::chrono::steady_clock;

// Serves a short mono WAV for every path; a path that begins with "slow" takes 50 ms to read.
class SlowReadHost : public sampler::SamplerHost {
  public:
    std::atomic<int> slowReads{0};
    bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) override
    {
        if (path[0] == 's') {
            ++slowReads;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        bytes = wav_;
        return true;
    }
    uint32_t TickCount() override { return 1000; }

  private:
    std::vector<uint8_t> wav_ = wavbytes::MakeWav16(std::vector<int16_t>(1000, 100), 1);
};

// The engine switched on, this thread its audio thread, and a GUI thread (so named by the host)
// loading slow.wav into slot 1 again and again.
class SlowReadRig {
  public:
    SlowReadRig()
    {
        engine.SetSlotPath(2, "fast.wav");
        engine.AudioStarted();
        engine.MarkAudioThread();
        gui_ = std::thread([this] {
            engine.HostProcessLevel(kVstProcessLevelUser);
            while (!stop_.load()) {
                engine.SetSlotPath(1, "slow.wav");
                engine.SetParameter(1 * sampler::kKindCount + sampler::kWave, 0.0f);
            }
        });
        while (host.slowReads.load() == 0)
            std::this_thread::yield();
    }
    ~SlowReadRig()
    {
        stop_ = true;
        gui_.join();
    }
    SlowReadHost host;
    sampler::SamplerEngine engine{"", &host};

  private:
    std::atomic<bool> stop_{false};
    std::thread gui_;
};

// Each call is made right after a read has begun, so that the read runs through it.
template <class Call> void TimeCalls(benchmark::State& state, Call call)
{
    SlowReadRig rig;
    double worst = 0.0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int begun = rig.host.slowReads.load();
        while (rig.host.slowReads.load() == begun)
            std::this_thread::yield();
        state.ResumeTiming();
        auto t0 = Clock::now();
        call(rig.engine, n++);
        worst = std::max(worst, std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    state.counters["worst_us"] = worst;
}

void WaveSetOnTheAudioThreadDuringASlowRead(benchmark::State& state)
{
    TimeCalls(state, [](sampler::SamplerEngine& e, int) {
        e.SetParameter(2 * sampler::kKindCount + sampler::kWave, 0.0f);
    });
}
BENCHMARK(WaveSetOnTheAudioThreadDuringASlowRead)
    ->UseRealTime()
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);

void ProgramChangeOnTheAudioThreadDuringASlowRead(benchmark::State& state)
{
    TimeCalls(state, [](sampler::SamplerEngine& e, int n) { e.SetProgram(1 + n % 7); });
}
BENCHMARK(ProgramChangeOnTheAudioThreadDuringASlowRead)
    ->UseRealTime()
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);

} // namespace
