#include "SynthTestUtil.h"

#include <gtest/gtest.h>

using namespace synth;
using namespace synthtest;

TEST(SynthOscillators, BaseIncrementOfNote69)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        Rig rig(rate);
        rig.NoteOn(69);
        EXPECT_NEAR(rig->Voice(0).dco1.incTarget / (440.0 * kTableSize / rate), 1.0, 1e-5); // 0.02 cent
        // Keyboard off: every key plays note 36.
        rig->setParameter(kDco2Keyboard, 0.0f);
        rig.NoteOn(90);
        EXPECT_NEAR(rig->Voice(1).dco2.incTarget * rate / kTableSize, 65.406, 0.001);
    }
}

// Every oscillator mode sounds its pitch within one cent at the three common rates.
TEST(SynthOscillators, EveryModeInTune)
{
    struct Mode {
        const char* name;
        int dco;       // 1 or 2
        float wave;
        float expect;  // Hz for note 69
        float dco1Coarse;
    } modes[] = {
        {"DCO1 sine", 1, 0.0f, 440.0f, 0.5f},       {"DCO1 saw", 1, 0.25f, 440.0f, 0.5f},
        {"DCO1 pulse", 1, 0.5f, 440.0f, 0.5f},      {"DCO1 triangle", 1, 0.75f, 440.0f, 0.5f},
        {"DCO2 sine", 2, 0.0f, 440.0f, 0.5f},       {"DCO2 saw", 2, 0.25f, 440.0f, 0.5f},
        {"DCO2 pulse", 2, 0.5f, 440.0f, 0.5f},      {"DCO2 FM", 2, 1.0f, 440.0f, 0.5f},
        // Ring: DCO2 times DCO1 an octave lower repeats at DCO1's period.
        {"DCO2 ring", 2, 0.75f, 220.0f, (60.0f + 72.5f) / 144.0f},
    };
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
        for (const Mode& m : modes) {
            Rig rig(rate);
            rig->setParameter(m.dco == 1 ? kDco1Wave : kDco2Wave, m.wave);
            rig->setParameter(kDcoMix, m.dco == 1 ? 0.0f : 1.0f);
            rig->setParameter(kDco1Coarse, m.dco1Coarse);
            rig->setParameter(kDco1Pulse, 0.3f);
            rig->setParameter(kDco2Pulse, 0.3f);
            rig->setParameter(kOutLevel, 0.6f);
            rig.NoteOn(69);
            rig.Render((int)(rate * 0.2f));
            auto l = rig.Render((int)(rate * 0.5f));
            double f = MeasureFrequency(l, rate, m.expect);
            ASSERT_GT(f, 0.0) << m.name << " at " << rate;
            EXPECT_LT(std::fabs(Cents(f, m.expect)), 1.0) << m.name << " at " << rate << ": " << f << " Hz";
        }
}

TEST(SynthOscillators, WaveSelectionAndPulseWidth)
{
    Rig rig;
    rig->setParameter(kDco1Wave, 0.95f); // trunc(3.8) = 3, triangle
    rig.NoteOn(69);
    rig.Render(2000);
    auto tri = rig.Render(2000);
    EXPECT_NEAR(Peak(tri), 1.0, 0.01);
    EXPECT_GT(MeasureFrequency(tri, 44100, 440), 0.0);
    // Noise at 1.0: no period at all.
    Rig noise;
    noise->setParameter(kDco1Wave, 1.0f);
    noise.NoteOn(69);
    auto n = noise.Render(20000);
    EXPECT_EQ(MeasureFrequency(n, 44100, 440), 0.0);
    EXPECT_GT(Rms(n), 0.3);
    // Pulse width 1 is silent; width 0 is a square of height 2 limited to 1.
    for (float width : {1.0f, 0.0f}) {
        Rig p;
        p->setParameter(kDco1Wave, 0.5f);
        p->setParameter(kDco1Pulse, width);
        p.NoteOn(69);
        p.Render(44100); // the width follows its target slowly
        auto out = p.Render(4410);
        if (width == 1.0f)
            EXPECT_LT(Peak(out), 0.01);
        else
            EXPECT_NEAR(Rms(out), 1.0, 0.05);
    }
}

TEST(SynthOscillators, HardSyncFollowsDco1)
{
    Rig rig;
    rig->setParameter(kDcoSynchro, 1.0f);
    rig->setParameter(kDco2Coarse, (7.0f + 72.5f) / 144.0f);
    rig.NoteOn(60);
    KovaVoice& v = rig->MutableVoice(0);
    int wraps = 0;
    for (int i = 0; i < 5000; ++i) {
        float before = v.dco1.phase;
        rig.Render(1);
        if (v.dco1.phase < before) {
            ++wraps;
            // DCO2 restarted with DCO1's fraction and then advanced once.
            EXPECT_NEAR(v.dco2.phase, v.dco1.phase + v.dco2.inc, 1e-2);
        }
    }
    EXPECT_GT(wraps, 10);
}

TEST(SynthOscillators, ExtremeSettingsStayFiniteAndInBounds)
{
    Rig rig;
    const float extremes[] = {0.0f, 1.0f, 1e30f, -1e30f, INFINITY, std::nanf("")};
    for (int k = 0; k < kNumKinds; ++k)
        if (k != kMonoMode)
            rig->setParameter(k, 1.0f);
    rig->setParameter(kDco2Wave, 1.0f); // FM at the widest index
    rig->HandleMidi(0xE0, 0, 127);
    rig->HandleMidi(0xB0, 1, 127);
    for (int n = 0; n < 16; ++n)
        rig.NoteOn(112 + n, 127);
    for (float x : extremes) {
        for (int k = 0; k < kNumKinds; k += 3)
            rig->setParameter(k, x);
        auto l = rig.Render(3000);
        for (float s : l)
            ASSERT_TRUE(std::isfinite(s)) << x;
    }
    for (int i = 0; i < 16; ++i) {
        const KovaVoice& v = rig->Voice(i);
        EXPECT_TRUE(v.dco1.phase >= 0.0f && v.dco1.phase < kTableSize);
        EXPECT_TRUE(v.dco2.phase >= 0.0f && v.dco2.phase < kTableSize);
        EXPECT_TRUE(std::isfinite(v.dco1.inc) && std::isfinite(v.dco2.inc));
    }
    // A filter memory gone out of range is cleared at the next control tick.
    rig->MutableVoice(0).filter.y1 = std::nanf("");
    rig->MutableVoice(1).filter.z2 = 1e30f;
    rig.Render(16);
    for (float s : rig.Render(1000))
        ASSERT_TRUE(std::isfinite(s));
    // Rates that are no audio rates are ignored.
    for (float bad : {0.0f, -44100.0f, INFINITY, std::nanf(""), 1e12f})
        rig->setSampleRate(bad);
    EXPECT_EQ(rig->SampleRate(), 44100.0f);
}

TEST(SynthLfos, DelayOneShotAndSampleHold)
{
    // LFO1 delay 0.01: none; LFO2 delay 0.01: 200^0.01 x 10 ms.
    Rig rig;
    rig->setParameter(kLfo1Sync, 1.0f);
    rig->setParameter(kLfo2Sync, 1.0f);
    rig->setParameter(kLfo1Delay, 0.01f);
    rig->setParameter(kLfo2Delay, 0.01f);
    rig.NoteOn(60);
    EXPECT_EQ(rig->Voice(0).lfo1.delay, 0);
    EXPECT_EQ(rig->Voice(0).lfo2.delay, (int)(std::pow(200.0f, 0.01f) * 44100.0f * 0.0625f * 0.01f));
    // LFO2 one-shot "Saw Down" holds its last value after one cycle.
    Rig one;
    one->setParameter(kLfo2Sync, 1.0f);
    one->setParameter(kLfo2Wave, 0.5f);
    one->setParameter(kLfo2Rate, 1.0f); // 0.05 s
    one->setParameter(kLfo2Depth, 1.0f);
    one.NoteOn(60);
    one.Render(44100 / 10);
    const float held = one->Voice(0).lfo2.output;
    one.Render(44100 / 10);
    EXPECT_EQ(one->Voice(0).lfo2.output, held);
    EXPECT_NE(held, 0.0f);
    // Sample and hold with Sync on draws once at note-on, from the injected source.
    Rig sh;
    sh->setParameter(kLfo1Sync, 1.0f);
    sh->setParameter(kLfo1Wave, 1.0f);
    sh->setParameter(kLfo1Depth, 1.0f);
    sh.NoteOn(60);
    FakeRandom expect;
    EXPECT_EQ(sh->Voice(0).lfo1.held, (float)FakeRandom::Next(&expect) / 16384.0f - 1.0f);
    const float value = sh->Voice(0).lfo1.held;
    sh.Render(44100);
    EXPECT_EQ(sh->Voice(0).lfo1.held, value);
}
