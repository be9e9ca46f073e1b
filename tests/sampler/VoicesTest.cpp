#include <gtest/gtest.h>

#include <cmath>

#include "tests/sampler/SamplerTestUtil.h"

using namespace sampler;
using namespace samplertest;

namespace {

// An engine with "ramp.wav" (100 mono frames, sample i = 100 * i) in slot 0 at root key 60.
struct Rig {
    FakeHost host;
    SamplerEngine e{"", &host};
    Rig(int frames = 100)
    {
        host.files["ramp.wav"] = MakeWav16(Ramp(frames, 100), 1);
        host.files["dc.wav"] = MakeWav16(Constant(frames, 8192), 1);
        LoadInto(e, 0, "ramp.wav", 60.0f);
    }
    void Set(int slot, int kind, float v) { e.SetParameter(slot * 19 + kind, v); }
    // Positions of voice v after each of n frames.
    std::vector<double> Trace(int v, int n)
    {
        std::vector<double> t;
        for (int i = 0; i < n; ++i) {
            Render(e, 1);
            t.push_back(e.GetVoice(v).position);
        }
        return t;
    }
};

} // namespace

TEST(SamplerVoices, SlotChoiceByRootKey)
{
    Rig r;
    r.e.AddSlot();
    r.e.AddSlot();
    LoadInto(r.e, 0, "ramp.wav", 36.0f);
    LoadInto(r.e, 1, "ramp.wav", 48.0f);
    LoadInto(r.e, 2, "ramp.wav", 48.0f);
    struct Case {
        int note, slot, semitones;
    } cases[] = {
        {40, 1, -8}, // lowest root key at or above the note; the lower-numbered of equals
        {30, 0, -6},
        {36, 0, 0},
        {60, 1, 12}, // every key below: the highest, lower-numbered of equals
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        r.host.now += 10;
        Midi(r.e, 0x90, (uint8_t)c.note, 100);
        Render(r.e, 1);
        int v = -1;
        for (int i = 0; i < kVoiceCount; ++i)
            if (r.e.GetVoice(i).note == c.note && r.e.GetVoice(i).gate == 1)
                v = i;
        ASSERT_GE(v, 0);
        EXPECT_EQ(r.e.GetVoice(v).slot, c.slot);
        EXPECT_NEAR(r.e.GetVoice(v).step, std::pow(1.0594631, c.semitones), 1e-4);
        Midi(r.e, 0x80, (uint8_t)c.note, 0);
    }
}

TEST(SamplerVoices, VoiceChoiceReuseStealAndNoteOff)
{
    Rig r;
    Midi(r.e, 0x93, 60, 100); // any channel
    EXPECT_EQ(r.e.GetVoice(0).note, 60);
    EXPECT_EQ(r.e.GetVoice(0).gate, 1);
    EXPECT_EQ(r.e.GetVoice(0).lightEvent.load(), 1);
    r.host.now += 5;
    Midi(r.e, 0x90, 60, 90); // the held note again: same voice, no release
    EXPECT_EQ(r.e.GetVoice(0).velocity, 90);
    EXPECT_EQ(r.e.GetVoice(1).note, 24);
    for (int i = 1; i < 16; ++i) {
        r.host.now += 1;
        Midi(r.e, 0x90, (uint8_t)(60 + i), 100);
        EXPECT_EQ(r.e.GetVoice(i).note, 60 + i);
    }
    // Seventeenth note: every voice held, the earliest start is stolen.
    r.host.now += 1;
    Midi(r.e, 0x90, 90, 100);
    EXPECT_EQ(r.e.GetVoice(0).note, 90);
    EXPECT_EQ(r.e.GetVoice(0).gate, 1);
    // Note-off for a note held by no voice changes nothing; for a held one releases it.
    Midi(r.e, 0x80, 40, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(r.e.GetVoice(i).gate, 1);
    Midi(r.e, 0x90, 61, 0); // velocity 0 is a note-off
    EXPECT_EQ(r.e.GetVoice(1).gate, 0);
    EXPECT_EQ(r.e.GetVoice(1).envState, (int)kEnvRelease);
    EXPECT_EQ(r.e.GetVoice(1).lightEvent.load(), 0);
    // A released voice is taken before held ones.
    r.host.now += 1;
    Midi(r.e, 0x90, 100, 100);
    EXPECT_EQ(r.e.GetVoice(1).note, 100);
    // Sixteen notes in one millisecond take the sixteen voices; a seventeenth finds none
    // started before now and is ignored.
    Rig same;
    for (int i = 0; i < 17; ++i)
        Midi(same.e, 0x90, (uint8_t)(40 + i), 100);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(same.e.GetVoice(i).note, 40 + i);
    // Controller 123 releases everything.
    Midi(r.e, 0xB0, 123, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(r.e.GetVoice(i).envState, (int)kEnvRelease);
}

TEST(SamplerVoices, ForwardPlayOutputsTheSampleAtRootKey)
{
    Rig r;
    Midi(r.e, 0x90, 60, 127);
    std::vector<float> right;
    std::vector<float> left = Render(r.e, 120, &right);
    // Position steps before the output: frame n plays sample n + 1, up to end - 1.
    for (int n = 0; n < 97; ++n) {
        ASSERT_NEAR(left[n], 100.0f * (n + 1) / 32768.0f, 1e-6) << n;
        ASSERT_FLOAT_EQ(right[n], left[n]);
    }
    for (int n = 98; n < 120; ++n)
        EXPECT_EQ(left[n], 0.0f) << n; // no loop: held at the end, silent
    // An octave up steps two frames per output frame.
    Midi(r.e, 0x80, 60, 0);
    r.host.now += 1;
    Midi(r.e, 0x90, 72, 127);
    left = Render(r.e, 3);
    EXPECT_NEAR(left[0], 200.0f / 32768.0f, 1e-5);
    EXPECT_NEAR(left[1], 400.0f / 32768.0f, 1e-5);
}

TEST(SamplerVoices, PlayCursorForTheEditor)
{
    Rig r;
    EXPECT_EQ(r.e.PlayCursor(0), -1);
    Midi(r.e, 0x90, 60, 127);
    Render(r.e, 10);
    EXPECT_EQ(r.e.PlayCursor(0), 10);
    EXPECT_EQ(r.e.PlayCursor(1), -1);
    EXPECT_EQ(r.e.PlayCursor(16), -1);
    Midi(r.e, 0x80, 60, 0);
    Render(r.e, 10); // Hold: plays on inside its range
    EXPECT_EQ(r.e.PlayCursor(0), 20);
    Render(r.e, 100);
    EXPECT_EQ(r.e.PlayCursor(0), -1);
}

TEST(SamplerVoices, PositionTable)
{
    struct Case {
        const char* what;
        float reverse, loop, hold;
        int releaseAfter; // frames held
        int frames;
        double expectLast;
    } cases[] = {
        // forward, no loop: stays at the range end
        {"forward stops at end", 0, 0, 1, 500, 150, 100.0},
        // forward loop, Hold: plays on after note-off
        {"forward loop with hold plays on", 0, 1, 1, 10, 355, 52.0},
        // reverse loop while held: wraps to end - 1 at the begin
        {"reverse loop wraps while held", 1, 1, 1, 500, 101, 99.0},
        // reverse loop after note-off: stops at the begin
        {"reverse loop stops after release", 1, 1, 1, 10, 150, -1.0},
        // no Hold, no EnvLevel: cut at note-off, position stays where it was
        {"cut at note-off", 0, 0, 0, 10, 50, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        r.Set(0, kReverse, c.reverse);
        r.Set(0, kLoop, c.loop);
        r.Set(0, kHold, c.hold);
        Midi(r.e, 0x90, 60, 127);
        std::vector<double> t = r.Trace(0, c.releaseAfter < c.frames ? c.releaseAfter : c.frames);
        if (c.releaseAfter < c.frames) {
            Midi(r.e, 0x80, 60, 0);
            std::vector<double> rest = r.Trace(0, c.frames - c.releaseAfter);
            t.insert(t.end(), rest.begin(), rest.end());
        }
        EXPECT_DOUBLE_EQ(t.back(), c.expectLast);
    }
    // Reverse held with loop: 99, 98, ..., 1, 0, then 99 again.
    Rig r;
    r.Set(0, kReverse, 1);
    r.Set(0, kLoop, 1);
    Midi(r.e, 0x90, 60, 127);
    std::vector<double> t = r.Trace(0, 102);
    EXPECT_DOUBLE_EQ(t[0], 99.0);
    EXPECT_DOUBLE_EQ(t[99], 0.0);
    EXPECT_DOUBLE_EQ(t[100], 99.0);
}

TEST(SamplerVoices, EnvelopeCutFadeAndPitch)
{
    // EnvLevel 0, Hold 0: cut at note-off. EnvLevel 1: the release fades it out.
    for (float envLevel : {0.0f, 1.0f}) {
        SCOPED_TRACE(envLevel);
        Rig r(44100);
        LoadInto(r.e, 0, "dc.wav", 60.0f);
        r.Set(0, kHold, 0);
        r.Set(0, kEnvLevel, envLevel);
        r.Set(0, kSustain, 0.5f);
        r.Set(0, kDecay, 0.0f);   // 10 ms
        r.Set(0, kRelease, 0.0f); // 10 ms
        Midi(r.e, 0x90, 60, 127);
        std::vector<float> held = Render(r.e, 2000);
        Midi(r.e, 0x80, 60, 0);
        std::vector<float> after = Render(r.e, 2000);
        if (envLevel == 0.0f) {
            EXPECT_NEAR(held[1999], 0.25f, 1e-5);
            EXPECT_EQ(after[0], 0.0f);
        } else {
            // Attack 2 ms to 1, decay to the sustain 0.5.
            EXPECT_NEAR(held[88], 0.25f, 0.01f);
            EXPECT_NEAR(held[1999], 0.125f, 0.002f); // the decay stops one step below 0.5
            EXPECT_GT(after[0], 0.1f);
            EXPECT_LT(after[441], 0.125f * 1e-5 * 1.1); // 100 dB down after 10 ms
            EXPECT_EQ(after[1999], 0.0f);               // silent once at the floor
            EXPECT_FALSE(r.e.GetVoice(0).active);
        }
    }
    // EnvTune 1 bends up to an octave at full envelope.
    Rig r;
    r.Set(0, kEnvTune, 1.0f);
    r.Set(0, kEnvLevel, 1.0f);
    Midi(r.e, 0x90, 60, 127);
    Render(r.e, 200);
    EXPECT_NEAR(r.e.GetVoice(0).step, 2.0f, 0.01f);
}

TEST(SamplerVoices, GainsPanAndVelocity)
{
    Rig r;
    r.Set(0, kHold, 0.0f); // a released voice goes quiet, the next note starts it afresh
    struct Case {
        float pan, levelVel;
        int velocity;
        float left, right;
    } cases[] = {
        {0.5f, 0.0f, 127, 1.0f, 1.0f},        {1.0f, 0.0f, 127, 0.0f, 1.0f}, {0.0f, 0.0f, 127, 1.0f, 0.0f},
        {0.7f, 0.0f, 127, 2.5f - 2.1f, 1.0f}, {0.3f, 0.0f, 127, 1.0f, 0.4f}, {0.5f, 1.0f, 64, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        r.Set(0, kPan, c.pan);
        r.Set(0, kLevelVelocity, c.levelVel);
        r.host.now += 1;
        Midi(r.e, 0x90, 60, (uint8_t)c.velocity);
        Render(r.e, 1);
        EXPECT_NEAR(r.e.GetVoice(0).leftGain, c.left, 1e-5);
        EXPECT_NEAR(r.e.GetVoice(0).rightGain, c.right, 1e-5);
        Midi(r.e, 0x80, 60, 0);
        Render(r.e, 1);
    }
}

TEST(SamplerVoices, SoloTransportStopHoldAndLoadSilence)
{
    Rig r;
    r.e.AddSlot();
    r.e.AddSlot();
    LoadInto(r.e, 1, "dc.wav", 70.0f);
    LoadInto(r.e, 2, "dc.wav", 80.0f);
    Midi(r.e, 0x90, 60, 127);
    r.host.now += 1;
    Midi(r.e, 0x90, 70, 127);
    r.host.now += 1;
    Midi(r.e, 0x90, 80, 127);
    EXPECT_NEAR(Render(r.e, 10)[9], 100 * 10 / 32768.0 + 0.5, 1e-5);
    r.e.SetSolo(true, 2);
    EXPECT_NEAR(Render(r.e, 1)[0], 0.25f, 1e-5);
    r.e.SetSolo(false, 2);

    // Transport stop at a block start silences every voice.
    float l[4], rr[4];
    r.e.BeginBlock(true);
    r.e.EndBlock();
    r.e.Process(l, rr, 4);
    EXPECT_EQ(l[3], 0.0f);
    for (int v = 0; v < 3; ++v)
        EXPECT_LT(r.e.GetVoice(v).position, 0.0);

    // Setting Hold stops every voice; so does a sample load (of any slot).
    for (int what = 0; what < 2; ++what) {
        r.host.now += 1;
        Midi(r.e, 0x90, 80, 127);
        EXPECT_GT(Render(r.e, 5)[4], 0.0f);
        if (what == 0)
            r.Set(1, kHold, 1.0f);
        else
            r.e.LoadSample(0);
        EXPECT_EQ(Render(r.e, 1)[0], 0.0f);
        Midi(r.e, 0x80, 80, 0);
    }
}

TEST(SamplerVoices, VoiceChoiceWorksAtAnyUptime)
{
    // Tick counts past 2^31 ms (24.9 days) and across the 32-bit wrap.
    for (uint32_t start : {0x7FFFFFF8u, 0x80000000u + 1000u, 0xFFFFFFF8u}) {
        SCOPED_TRACE(start);
        Rig r;
        r.host.now = start;
        for (int i = 0; i < 16; ++i) {
            r.host.now += 1;
            Midi(r.e, 0x90, (uint8_t)(40 + i), 100);
            EXPECT_EQ(r.e.GetVoice(i).note, 40 + i);
            EXPECT_EQ(r.e.GetVoice(i).gate, 1);
        }
        // Every voice held: the seventeenth note steals the earliest.
        r.host.now += 1;
        Midi(r.e, 0x90, 90, 100);
        EXPECT_EQ(r.e.GetVoice(0).note, 90);
        r.host.now += 1;
        Midi(r.e, 0x90, 91, 100);
        EXPECT_EQ(r.e.GetVoice(1).note, 91);
    }
}

TEST(SamplerVoices, LevelAndPanGlideInsteadOfJumping)
{
    struct Case {
        int kind;
        float value;
    } cases[] = {{kLevel, 0.0f}, {kPan, 1.0f}, {kPan, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + (int)c.value);
        Rig r;
        Midi(r.e, 0x90, 60, 127);
        Render(r.e, 40);
        float left = r.e.GetVoice(0).leftGain, right = r.e.GetVoice(0).rightGain;
        ASSERT_NEAR(left, 1.0f, 1e-5);
        r.Set(0, c.kind, c.value);
        Render(r.e, 1);
        // At most one smoothed step (1 %) in the next frame.
        EXPECT_GT(r.e.GetVoice(0).leftGain, 0.98f * left);
        EXPECT_GT(r.e.GetVoice(0).rightGain, 0.98f * right);
        // It still gets there.
        Render(r.e, 16 * 1200);
        float target = c.kind == kLevel ? 1e-6f : 0.0f;
        EXPECT_NEAR(c.value == 0.0f && c.kind == kPan ? r.e.GetVoice(0).rightGain : r.e.GetVoice(0).leftGain,
                    target, 1e-3);
    }
}

// The editor's slot button: a press and a release that both come within one block still play;
// the release takes effect from the next block on.
TEST(SamplerVoices, AuditionPressAndReleaseWithinOneBlock)
{
    for (float hold : {1.0f, 0.0f}) {
        Rig r(4000);
        r.Set(0, kHold, hold);
        r.e.StartVoice(0, 0, 60, 127);
        r.e.ReleaseVoice(0);
        std::vector<float> first = Render(r.e, 64);
        EXPECT_GT(first[63], 0.0f) << "Hold " << hold;
        EXPECT_EQ(r.e.GetVoice(0).gate, 1);
        Render(r.e, 64);
        EXPECT_EQ(r.e.GetVoice(0).gate, 0);
        EXPECT_EQ(r.e.GetVoice(0).envState, kEnvRelease);
    }

    // Press, release and press again within one block: the second press is held.
    Rig r(4000);
    r.e.StartVoice(0, 0, 60, 127);
    r.e.ReleaseVoice(0);
    r.e.StartVoice(0, 0, 62, 127);
    Render(r.e, 64);
    Render(r.e, 64);
    EXPECT_EQ(r.e.GetVoice(0).gate, 1);
    EXPECT_EQ(r.e.GetVoice(0).note, 62);
    // Its release, a block later, releases it.
    r.e.ReleaseVoice(0);
    Render(r.e, 64);
    EXPECT_EQ(r.e.GetVoice(0).gate, 0);
}
