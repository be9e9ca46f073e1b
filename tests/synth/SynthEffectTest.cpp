// The plug-in effect around the engine: block rendering and event timing against a plain
// frame-by-frame render.
#include "SynthTestUtil.h"

#include "plugins/synth/KovaSynth.h"

#include <gtest/gtest.h>

#include <cstring>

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

std::vector<float> FrameByFrame(SynthEngine& e, int frames, const std::vector<Event>& events)
{
    std::vector<float> out(frames), right(frames);
    for (int f = 0; f < frames; ++f) {
        e.BeginFrame();
        for (const Event& ev : events)
            if (ev.frame == f)
                e.HandleMidi(ev.status, ev.data1, ev.data2);
        e.RenderSpan(&out[f], &right[f], 1);
    }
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

TEST(SynthEffect, EditorEngineUpdatesWaitForTheAudioThread)
{
    KovaSynth effect(nullptr);
    std::vector<float> l(64), r(64);
    float* outs[2] = {l.data(), r.data()};
    effect.processReplacing(nullptr, outs, 64);
    const int resets = effect.Engine().ResetCount();
    // Asked for on the GUI thread: nothing happens to the engine there.
    effect.RequestEngineUpdate(KovaSynth::kUpdateResetVoices | KovaSynth::kUpdateDco1Pitch |
                               KovaSynth::kUpdateOutputEnvelope);
    effect.RequestEngineUpdate(KovaSynth::kUpdateResetVoices);
    EXPECT_EQ(effect.Engine().ResetCount(), resets);
    // The next block does it, once.
    effect.processReplacing(nullptr, outs, 64);
    EXPECT_EQ(effect.Engine().ResetCount(), resets + 1);
    effect.processReplacing(nullptr, outs, 64);
    EXPECT_EQ(effect.Engine().ResetCount(), resets + 1);
}
