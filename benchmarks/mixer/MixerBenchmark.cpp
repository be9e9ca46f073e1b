// The block render with 1, 10 and 100 strips of a silent plug-in and every mix stage in use:
// EQ on, pan, level, four sends, pattern automation of level and pan, the transport playing.
// Reported per strip and frame; "realtime" is how many times faster than real time at 44.1 kHz
// one block renders. BM_RenderStripsSse2 keeps to the SSE2 kernels where the processor has AVX.
#include <benchmark/benchmark.h>

#include <deque>

#include "host/engine/Audio.h"
#include "host/engine/Mixer.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

namespace {

constexpr int kFrames = 256;

VstIntPtr VSTCALLBACK Dispatch(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float)
{
    return 0;
}
// Writes zeros whatever comes in, so the plug-in itself adds little to the time measured. Attach
// uses it for both process and processReplacing.
void VSTCALLBACK Silent(AEffect* e, float**, float** out, VstInt32 frames)
{
    for (int c = 0; c < e->numOutputs; ++c)
        for (int i = 0; i < frames; ++i)
            out[c][i] = 0.0f;
}
void VSTCALLBACK SetParam(AEffect*, VstInt32, float) {}
float VSTCALLBACK GetParam(AEffect*, VstInt32)
{
    return 0.0f;
}

// Fills in by hand what a loaded plug-in would have: the effect, stereo buffers and the loaded
// mark. The plug-in keeps the address of e, so e must neither move nor die while it is attached.
void Attach(CPlugin* p, AEffect& e)
{
    e.magic = kEffectMagic;
    e.dispatcher = Dispatch;
    e.processReplacing = Silent;
    e.process = Silent;
    e.setParameter = SetParam;
    e.getParameter = GetParam;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.numParams = 4;
    e.flags = effFlagsCanReplacing | effFlagsIsSynth;
    auto alloc = [] {
        float** ch = new float*[2];
        for (int c = 0; c < 2; ++c)
            ch[c] = new float[kPluginBufferFrames]();
        return ch;
    };
    p->inputCount = p->outputCount = 2;
    p->inputs = alloc();
    p->outputs = alloc();
    p->scratch = alloc();
    p->effect = &e;
    p->loaded = 1;
}

// One point on each of 16 steps, b on the even ones and a on the odd: with 90 and 110 the level
// starts at 110, drops to 90 on step 1 and so on, so the automation keeps changing.
void Points(CSwapList<CEventPoint>& list, float a, float b)
{
    std::vector<CEventPoint*> v;
    for (int step = 0; step < 16; ++step)
        v.push_back(new CEventPoint((float)step, step % 2 ? a : b));
    list.Assign(v);
}

void RenderStrips(benchmark::State& state)
{
    int strips = (int)state.range(0);
    CAudio audio;
    SetAudio(&audio);
    audio.AllocateOutputBus();
    audio.CreateMasterParams();
    audio.sampleRate = 44100;
    audio.blockSize = kFrames;
    audio.songMode = 0.0f;
    audio.playing = 1.0f;
    // A deque, because adding at its end leaves earlier elements where they are; a vector would
    // move them as it grew, and the plug-ins hold their addresses.
    std::deque<AEffect> effects;
    for (CPlugin* send : audio.sendEffects) {
        effects.emplace_back();
        Attach(send, effects.back());
    }
    for (int i = 0; i < strips; ++i) {
        CInstrument* s = new CInstrument;
        effects.emplace_back();
        Attach(s->plugin, effects.back());
        s->level = 100.0f;
        s->pan = 0.3f;
        s->eqOn = 1.0f;
        s->eqGain[0] = 0.2f;
        s->eqGain[1] = -0.3f;
        s->eqGain[2] = 0.1f;
        for (int k = 0; k < 4; ++k) {
            s->sendOn[k] = 1.0f;
            s->sendLevel[k] = 90.0f;
        }
        Points(s->mixParams[0]->patternEvents[0], 90.0f, 110.0f);
        Points(s->mixParams[1]->patternEvents[0], -0.4f, 0.4f);
        audio.instruments.push_back(s);
    }
    for (auto _ : state) {
        audio.Render();
        benchmark::DoNotOptimize(audio.outputBus[0][0]);
    }
    double frames = (double)state.iterations() * kFrames;
    // One iteration counts as strips times frames, 25600 at 100 strips. Work done once a block is
    // shared among the strips, so it weighs most in the run with one strip.
    state.counters["ns_per_strip_frame"] =
        benchmark::Counter(frames * strips, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
    // A block is 256 / 44100 s, about 5.8 ms of sound; rendered in 58 µs it shows as 100.
    state.counters["realtime"] = benchmark::Counter(frames / 44100.0, benchmark::Counter::kIsRate);

    for (CInstrument* s : audio.instruments) {
        // The effect lives in the local deque, not in the plug-in, so it is detached before the
        // strip is deleted.
        s->plugin->effect = nullptr;
        delete s;
    }
    audio.instruments.clear();
    // The send plug-ins outlast this loop, and effects, declared after audio, is destroyed before
    // it. Without the null they would be left pointing at freed effects.
    for (CPlugin* send : audio.sendEffects)
        send->effect = nullptr;
    // Retired objects are freed while audio is still the current one; only then is it withdrawn.
    FreeAllRetired();
    SetAudio(nullptr);
}

void BM_RenderStrips(benchmark::State& state)
{
    RenderStrips(state);
}

void BM_RenderStripsSse2(benchmark::State& state)
{
    // The kernel choice outlasts this call, so the earlier value is put back; otherwise benchmarks
    // run later would stay on SSE2 too.
    const bool wide = WideMixKernels();
    SetWideMixKernels(false);
    RenderStrips(state);
    SetWideMixKernels(wide);
}

} // namespace

BENCHMARK(BM_RenderStrips)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
// Run at 100 strips only, to be set beside the 100-strip run above.
BENCHMARK(BM_RenderStripsSse2)->Arg(100)->Unit(benchmark::kMicrosecond);
