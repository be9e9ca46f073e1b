// One clock tick over 100 strips with 16 notes on each step.
#include <benchmark/benchmark.h>

#include <deque>

#include "host/engine/Audio.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

namespace {

VstIntPtr VSTCALLBACK Dispatch(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float)
{
    return 0;
}

struct Console {
    CAudio audio;
    AEffect effect{};

    Console()
    {
        SetAudio(&audio);
        effect.magic = kEffectMagic;
        effect.dispatcher = Dispatch;
        audio.sampleRate = 44100;
        audio.blockSize = 512;
        audio.songMode = 0.0f;
        audio.playing = 1.0f;
        for (int s = 0; s < 100; ++s) {
            CInstrument* strip = new CInstrument;
            strip->plugin->effect = &effect;
            strip->plugin->loaded = 1;
            strip->swing = 0.25f;
            for (int step = 0; step < 16; ++step)
                for (int n = 0; n < 16; ++n)
                    strip->patterns[0]->AddNote((float)step + n / 32.0f, 0.5f, 36 + n, 100);
            audio.instruments.push_back(strip);
        }
    }
    ~Console()
    {
        for (CInstrument* s : audio.instruments) {
            s->plugin->effect = nullptr;
            delete s;
        }
        audio.instruments.clear();
        SetAudio(nullptr);
    }
    void ClearEvents()
    {
        for (CInstrument* s : audio.instruments)
            s->plugin->midiEvents.clear();
    }
};

// A block that holds a step boundary: every strip schedules and delivers its 16 notes (the
// note-offs of earlier steps that would still be waiting are left out).
void TickWithStep(benchmark::State& state)
{
    Console c;
    for (auto _ : state) {
        c.audio.delayedNotes.clear();
        c.audio.samplesToNextStep = 0;
        c.audio.Tick(512);
        c.ClearEvents();
    }
    state.SetItemsProcessed(state.iterations() * 100 * 16);
}
BENCHMARK(TickWithStep);

// Blocks as the device gives them (512 frames at 44.1 kHz, 120 bpm: a step every 10.8 blocks).
void TickRunning(benchmark::State& state)
{
    Console c;
    for (auto _ : state) {
        c.audio.Tick(512);
        c.ClearEvents();
    }
}
BENCHMARK(TickRunning);

} // namespace
