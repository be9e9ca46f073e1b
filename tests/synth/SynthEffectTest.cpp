// The plug-in effect around the engine: block rendering and event timing against a plain
// frame-by-frame render.
#include "SynthTestUtil.h"

#include "plugins/synth/KovaSynth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

using namespace synth;
using namespace synthtest;

namespace {

void RichSound(SynthEngine& e)
{
    const struct {
        int kind;
        float value;
    } values[] = {
        {kDco1Wave, 0.25f},   {kDco2Wave, 1.0f},    {kDco2Pulse, 0.3f},          {kDcoMix, 0.5f},
        {kDco1EnvFreq, 0.6f}, {kFilterDco1, 1.0f},  {kFilterDco2, 1.0f},         {kFilterQ, 0.6f},
        {kFilterFrequency, 0.5f}, {kFilterEnvelop, 0.7f}, {kFilterLfoFrequency, 2.0f / 3}, {kLfo1Rate, 0.6f},
        {kLfo1Depth, 0.2f},   {kLfo2Rate, 0.9f},    {kLfo2Depth, 0.3f},          {kDco1LfoFrequency, 1.0f / 3},
        {kOutEnvAttack, 0.1f}, {kOutEnvSustain, 0.8f}, {kOutEnvRelease, 0.1f},   {kOutLfoBalance, 2.0f / 3},
    };
    for (const auto& v : values)
        e.setParameter(v.kind, v.value);
}

// Frame by frame: tick, the events of this frame, one frame of voices.
struct Event {
    int frame;
    uint8_t status, data1, data2;
};

std::vector<float> FrameByFrame(SynthEngine& e, int frames, const std::vector<Event>& events,
                                std::vector<float>* rightOut = nullptr)
{
    std::vector<float> out(frames), right(frames);
    for (int f = 0; f < frames; ++f) {
        e.BeginFrame();
        for (const Event& ev : events)
            if (ev.frame == f)
                e.HandleMidi(ev.status, ev.data1, ev.data2);
        e.RenderSpan(&out[f], &right[f], 1);
    }
    if (rightOut)
        *rightOut = right;
    return out;
}

// As the effect renders a block: spans from tick to tick, cut where an event runs.
std::vector<float> InSpans(SynthEngine& e, int frames, const std::vector<Event>& events, std::vector<float>* rightOut)
{
    std::vector<float> out(frames), right(frames);
    int done = 0;
    auto upTo = [&](int f) {
        if (f > done)
            e.RenderSpan(&out[done], &right[done], f - done);
        done = f;
    };
    for (int f = 0; f < frames; ++f) {
        if (e.TickDue())
            upTo(f);
        e.BeginFrame();
        for (const Event& ev : events)
            if (ev.frame == f) {
                upTo(f);
                e.HandleMidi(ev.status, ev.data1, ev.data2);
            }
    }
    upTo(frames);
    *rightOut = right;
    return out;
}

} // namespace

TEST(SynthEffect, BlockRenderEqualsFrameByFrame)
{
    Rig a, b;
    RichSound(*a.engine);
    RichSound(*b.engine);
    for (int n : {40, 47, 52, 59, 64}) {
        a.NoteOn(n);
        b.NoteOn(n);
    }
    auto block = a.Render(5000);
    auto frames = FrameByFrame(*b.engine, 5000, {});
    ASSERT_EQ(block, frames);
}

TEST(SynthEffect, SpansOfManyVoicesEqualFrameByFrame)
{
    // Spans render several voices side by side; frame by frame each voice renders alone. Both
    // give the same samples for every wave pair, routing, slope and sync, with voices starting,
    // ending inside a span and retriggered, in groups that do not fill evenly. (Noise is left
    // out: its numbers are drawn voice after voice, so its order follows the spans.)
    struct Case {
        const char* name;
        float rate;
        std::vector<std::pair<int, float>> values;
    };
    const Case cases[] = {
        {"saw+fm 24dB", 44100.0f, {{kDco1Wave, 0.25f}, {kDco2Wave, 1.0f}}},
        {"saw+fm 48dB", 96000.0f, {{kDco1Wave, 0.25f}, {kDco2Wave, 1.0f}, {kFilterPente, 1.0f}}},
        {"pulse+pulse high pass, dco2 direct", 44100.0f,
         {{kDco1Wave, 0.5f}, {kDco2Wave, 0.5f}, {kFilterDco2, 0.0f}, {kFilterType, 1.0f},
          {kDco1LfoPulse, 1.0f / 3}, {kDco2LfoPulse, 2.0f / 3}}},
        {"triangle+ring, synchro, sync resets, band pass", 96000.0f,
         {{kDco1Wave, 0.75f}, {kDco2Wave, 0.75f}, {kDcoSynchro, 1.0f}, {kDco1Sync, 1.0f}, {kDco2Sync, 1.0f},
          {kFilterType, 0.5f}, {kFilterPente, 1.0f}}},
        {"sine+fm, no filter, DCO envelope on the outputs", 44100.0f,
         {{kDco1Wave, 0.0f}, {kDco2Wave, 1.0f}, {kFilterDco1, 0.0f}, {kFilterDco2, 0.0f}, {kDco1OutputEnv, 1.0f},
          {kDco2OutputEnv, 1.0f}, {kDco2Sync, 1.0f}}},
        {"high dco2, wraps more than once", 44100.0f,
         {{kDco1Wave, 0.25f}, {kDco2Wave, 0.0f}, {kDco2Coarse, 1.0f}, {kDco2Keyboard, 0.0f}}},
    };
    std::vector<Event> events;
    for (int n = 0; n < 7; ++n)
        events.push_back({3 + 21 * n, 0x90, (uint8_t)(40 + 5 * n), (uint8_t)(60 + 9 * n)});
    for (int n : {1, 4, 5})
        events.push_back({900 + 77 * n, 0x80, (uint8_t)(40 + 5 * n), 0});
    events.push_back({1500, 0xE0, 0, 100});
    events.push_back({2600, 0x90, 45, 90}); // its voice has ended: starts again
    events.push_back({2601, 0x90, 65, 127});
    for (const Case& c : cases) {
        Rig a(c.rate), b(c.rate);
        for (Rig* r : {&a, &b}) {
            RichSound(*r->engine);
            r->Set(kOutEnvRelease, 0.0f);
            r->Set(kOutEnvAttack, 0.05f);
            for (const auto& [kind, value] : c.values)
                r->Set(kind, value);
        }
        std::vector<float> spanRight, frameRight;
        const auto spans = InSpans(*a.engine, 4000, events, &spanRight);
        const auto frames = FrameByFrame(*b.engine, 4000, events, &frameRight);
        EXPECT_GT(Peak(spans), 0.01) << c.name;
        EXPECT_EQ(spans, frames) << c.name;
        EXPECT_EQ(spanRight, frameRight) << c.name;
        for (int v = 0; v < kVoices; ++v)
            EXPECT_EQ(a->Voice(v).active, b->Voice(v).active) << c.name << " voice " << v;
    }
}

TEST(SynthEffect, OddVoiceStatesRenderAlikeInSpansAndFrames)
{
    // Levels, phases and memories no render leaves (no number, out of range) come out of
    // voices side by side as they come out of a voice alone.
    const float nan = std::nanf("");
    for (float wave2 : {0.25f, 0.5f, 1.0f}) {
        Rig a, b;
        for (Rig* r : {&a, &b}) {
            RichSound(*r->engine);
            r->Set(kDco2Wave, wave2);
            r->Set(kFilterPente, 1.0f);
            r->Set(kOutEnvRelease, 0.0f);
            for (int n = 0; n < 9; ++n)
                r->NoteOn(40 + 4 * n);
            r->Render(1);
            SynthEngine& e = *r->engine;
            e.MutableVoice(1).outEnv.level = nan;
            e.MutableVoice(2).dco1.phase = -5.0f;
            e.MutableVoice(2).dco2.phase = 1e9f;
            e.MutableVoice(3).dcoEnv.level = nan;
            e.MutableVoice(3).dco2.phase = nan;
            e.MutableVoice(5).outEnv.level = 7.0f;
            e.MutableVoice(5).outEnv.stage = kSustain;
            e.MutableVoice(6).dco2Prev = nan;
            e.MutableVoice(6).dco2.reset = true;
            e.MutableVoice(7).outEnv.level = -3.0f;
            e.MutableVoice(7).outEnv.stage = kDecay;
            for (int n = 0; n < 9; n += 2)
                r->NoteOff(40 + 4 * n);
        }
        std::vector<float> spanRight, frameRight;
        const auto spans = InSpans(*a.engine, 3000, {}, &spanRight);
        const auto frames = FrameByFrame(*b.engine, 3000, {}, &frameRight);
        // Bit for bit, so that a sample with no number compares too.
        ASSERT_EQ(0, std::memcmp(spans.data(), frames.data(), spans.size() * sizeof(float))) << wave2;
        ASSERT_EQ(0, std::memcmp(spanRight.data(), frameRight.data(), spanRight.size() * sizeof(float))) << wave2;
    }
}

TEST(SynthEffect, EventsLandOnTheirFrames)
{
    KovaSynth effect(nullptr);
    RichSound(effect.Engine());
    Rig ref(44100.0f, false);
    ref->setProgram(0); // as the effect's constructor does after the factory bank
    RichSound(*ref.engine);

    VstMidiEvent on1 {}, on2 {}, off1 {};
    for (VstMidiEvent* e : {&on1, &on2, &off1}) {
        e->type = kVstMidiType;
        e->byteSize = sizeof(VstMidiEvent);
    }
    on1.deltaFrames = 37;
    std::memcpy(on1.midiData, "\x90\x30\x64", 3);
    on2.deltaFrames = 100;
    std::memcpy(on2.midiData, "\x90\x37\x50", 3);
    off1.deltaFrames = 400;
    std::memcpy(off1.midiData, "\x80\x30\x00", 3);
    VstEventsBlock<3> block {};
    block.numEvents = 3;
    block.events[0] = reinterpret_cast<VstEvent*>(&on1);
    block.events[1] = reinterpret_cast<VstEvent*>(&on2);
    block.events[2] = reinterpret_cast<VstEvent*>(&off1);
    ASSERT_EQ(effect.processEvents(block.get()), 1);
    std::vector<float> left(1024), right(1024);
    float* outs[2] = {left.data(), right.data()};
    effect.processReplacing(nullptr, outs, 1024);

    // Events leave the ring one a frame; one with deltaFrames d runs d - 1 frames after it left.
    auto expect = FrameByFrame(*ref.engine, 1024,
                               {{36, 0x90, 0x30, 0x64}, {100, 0x90, 0x37, 0x50}, {401, 0x80, 0x30, 0x00}});
    size_t first = 0;
    while (first < left.size() && left[first] == expect[first])
        ++first;
    EXPECT_EQ(first, left.size()) << "first difference at frame " << first;
    EXPECT_GT(Peak(left), 0.01);
}

TEST(SynthEffect, ParametersSetOutsideABlockReachTheVoicesAtTheNextBlock)
{
    KovaSynth effect(nullptr);
    std::vector<float> l(64), r(64);
    float* outs[2] = {l.data(), r.data()};
    effect.processReplacing(nullptr, outs, 64);
    const int resets = effect.Engine().ResetCount();
    const float base = effect.Engine().Dco1BaseIncrement();
    const float mono = effect.getParameter(kMonoMode) == 0.0f ? 1.0f : 0.0f;
    const float coarse = effect.getParameter(kDco1Coarse) < 0.5f ? 0.9f : 0.1f;

    // The editor's (or the host's) thread: the values are there at once, the voices untouched.
    effect.setParameter(kMonoMode, mono);
    effect.setParameter(kDco1Coarse, coarse);
    effect.setParameter(kMonoMode, mono);
    EXPECT_EQ(effect.getParameter(kMonoMode), mono);
    EXPECT_EQ(effect.getParameter(kDco1Coarse), coarse);
    EXPECT_EQ(effect.Engine().ResetCount(), resets);
    EXPECT_EQ(effect.Engine().Dco1BaseIncrement(), base);

    // The next block does the engine's work, once, as a direct set would have.
    effect.processReplacing(nullptr, outs, 64);
    EXPECT_EQ(effect.Engine().ResetCount(), resets + 1);
    SynthEngine direct;
    direct.setParameter(kDco1Coarse, coarse);
    EXPECT_EQ(effect.Engine().Dco1BaseIncrement(), direct.Dco1BaseIncrement());
    EXPECT_NE(effect.Engine().Dco1BaseIncrement(), base);
    effect.processReplacing(nullptr, outs, 64);
    EXPECT_EQ(effect.Engine().ResetCount(), resets + 1);
}

// The editor turns knobs while the host's audio thread plays notes (the ThreadSanitizer build
// sees every access the two threads share).
TEST(SynthEffect, EditorThreadSetsParametersWhileTheAudioThreadPlays)
{
    KovaSynth effect(nullptr);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> l(128), r(128);
        float* outs[2] = {l.data(), r.data()};
        VstMidiEvent on {}, off {};
        for (VstMidiEvent* e : {&on, &off}) {
            e->type = kVstMidiType;
            e->byteSize = sizeof(VstMidiEvent);
        }
        std::memcpy(on.midiData, "\x90\x3c\x64", 3);
        std::memcpy(off.midiData, "\x80\x3c\x00", 3);
        for (int n = 0; !stop.load() || n < 8; ++n) {
            VstEventsBlock<1> block {};
            block.numEvents = 1;
            block.events[0] = reinterpret_cast<VstEvent*>(n % 4 == 3 ? &off : &on);
            effect.processEvents(block.get());
            effect.processReplacing(nullptr, outs, 128);
        }
    });
    const int kinds[] = {kDco1Coarse, kDco2Fine, kDcoEnvAttack, kFilterEnvDecay, kOutEnvRelease,
                         kFilterFrequency, kLfo1Rate, kOutLevel, kMonoMode};
    for (int i = 0; i < 200; ++i)
        for (int k : kinds)
            effect.setParameter(k, (float)((i + k) % 10) / 9.0f);
    stop = true;
    audio.join();
    // The last values are stored and, after one more block, applied as a direct set applies them.
    std::vector<float> l(16), r(16);
    float* outs[2] = {l.data(), r.data()};
    effect.processReplacing(nullptr, outs, 16);
    SynthEngine direct;
    void* chunk = nullptr;
    const int size = effect.Engine().getChunk(&chunk, true);
    ASSERT_EQ(direct.setChunk(chunk, size, true), 1);
    for (int k : kinds) {
        SynthEngine one;
        one.setParameter(k, (float)((199 + k) % 10) / 9.0f);
        EXPECT_EQ(effect.getParameter(k), one.getParameter(k)) << k;
    }
    EXPECT_EQ(effect.Engine().Dco1BaseIncrement(), direct.Dco1BaseIncrement());
    EXPECT_EQ(effect.Engine().OutputEnvRates().release, direct.OutputEnvRates().release);
    EXPECT_EQ(effect.Engine().FilterEnvRates().decay, direct.FilterEnvRates().decay);
}
