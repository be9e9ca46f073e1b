/*
 * Checks the voice filter in three ways: by the table position and coefficients that the
 * parameters lead to, by the level of sound passed through it, and by an exact match with a
 * reference filter. The coefficient, slope and reference tests work on voice 0 without playing a
 * note, while the tracking and stability tests play notes through Rig. Rig's neutral sound leaves
 * DCO1 out of the filter, so each test routes it in first.
 */
#include "SynthTestUtil.h"

#include <gtest/gtest.h>

using namespace synth;
using namespace synthtest;

namespace {

void FilterSound(Rig& rig)
{
    rig->setParameter(kFilterDco1, 1.0f);
    rig->setParameter(kFilterEnvelop, 0.5f);
    rig->setParameter(kFilterKeyboard, 0.0f);
    rig->setParameter(kFilterFrequency, 0.25f);
}

} // namespace

TEST(SynthFilter, CutoffPositionAndKeyboardTracking)
{
    Rig rig;
    FilterSound(rig);
    rig.NoteOn(60);
    rig.Render(1);
    EXPECT_EQ(rig->FilterIndex(0), 0); // C = 32, the lowest table frequency
    rig->setParameter(kFilterFrequency, 0.1f);
    rig.Render(16 * 200);
    EXPECT_EQ(rig->FilterIndex(0), 0);
    // Keyboard on: each octave raises the cutoff one octave.
    rig->setParameter(kFilterFrequency, 0.5f);
    rig->setParameter(kFilterKeyboard, 1.0f);
    rig.Render(16 * 400);
    const int at60 = rig->FilterIndex(0);
    rig.NoteOff(60);
    rig.NoteOn(72);
    // Note 72 is expected in voice 1 although note 60 has been released. It gets only two control
    // ticks of 16 samples, so a new voice must start at its tracked cutoff instead of gliding
    // there.
    rig.Render(16 * 2);
    const int at72 = rig->FilterIndex(1);
    EXPECT_NEAR(at72 - at60, 12.0 * rig->StepsPerSemitone(), 1.0);
    EXPECT_NEAR(rig->FilterOmega(at72) / rig->FilterOmega(at60), 2.0, 0.01);
    // The table spans 32 to about 142 semitones: 33.5 Hz up to just below 20 kHz at 44.1 kHz.
    EXPECT_NEAR(rig->FilterOmega(0) * 44100 / (2 * kPi), 33.5, 0.1);
}

TEST(SynthFilter, TypeAndSlopeDecode)
{
    struct Case {
        float type;
        int sign; // of b1: LP > 0, BP = 0, HP < 0
    } cases[] = {{0.0f, 1}, {0.4f, 1}, {0.5f, 0}, {0.9f, 0}, {1.0f, -1}};
    for (const Case& c : cases) {
        Rig rig;
        FilterSound(rig);
        rig->setParameter(kFilterType, c.type);
        // The coefficients are read with no note and no rendering, so setParameter itself must
        // have refreshed them. The sign of b1 tells the types apart: 0.4 still decodes as low pass
        // and 0.9 as band pass.
        const Filter& f = rig->Voice(0).filter;
        if (c.sign > 0) {
            EXPECT_GT(f.b1, 0.0f) << c.type;
            EXPECT_FLOAT_EQ(f.b0, f.b1 / 2) << c.type;
        } else if (c.sign == 0) {
            EXPECT_EQ(f.b1, 0.0f) << c.type;
            EXPECT_FLOAT_EQ(f.b2, -f.b0) << c.type;
        } else {
            EXPECT_LT(f.b1, 0.0f) << c.type;
            EXPECT_FLOAT_EQ(f.b0, -f.b1 / 2) << c.type;
        }
    }
    // Slope: only 0 takes the first section; 0.3 (shown as "24dB") already takes the second.
    auto attenuation = [](float pente) {
        Rig rig;
        FilterSound(rig);
        rig->setParameter(kFilterPente, pente);
        rig->setParameter(kFilterFrequency, 0.55f); // cutoff well below the 2 kHz test tone
        KovaVoice& v = rig->MutableVoice(0);
        rig->UpdateVoiceFilter(0, false);
        const double w = 2 * kPi * 2000.0 / 44100.0;
        double peak = 0;
        for (int n = 0; n < 20000; ++n) {
            float y = rig->RenderFilter(v, (float)std::sin(w * n));
            // The first half lets the start-up transient die away. The tone repeats after 441
            // samples (20 cycles), so the second half meets the sine at 441 phases and the largest
            // sample lies very close to the true crest. The input has amplitude 1, so that peak is
            // the gain.
            if (n > 10000)
                peak = std::fmax(peak, std::fabs(y));
        }
        return 20 * std::log10(peak);
    };
    const double a0 = attenuation(0.0f), a3 = attenuation(0.3f), a1 = attenuation(1.0f);
    EXPECT_LT(a0, -10.0);
    EXPECT_NEAR(a3, a1, 1e-6);
    // Equal sections in series multiply their gains, so their decibels add: -12 dB for one section
    // would give about -24 dB for two.
    EXPECT_NEAR(a1, 2 * a0, 1.0);
}

TEST(SynthFilter, StableAtEveryRateAndSetting)
{
    for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        Rig rig(rate);
        rig->setParameter(kDco1Wave, 0.25f);
        rig->setParameter(kFilterDco1, 1.0f);
        rig->setParameter(kFilterEnvelop, 1.0f);
        rig->setParameter(kFilterEnvAttack, 0.0f);
        rig->setParameter(kFilterEnvSustain, 1.0f);
        rig->setParameter(kFilterKeyboard, 1.0f);
        rig->setParameter(kFilterFrequency, 1.0f);
        for (float type : {0.0f, 0.5f, 1.0f})
            for (float q : {0.0f, 1.0f}) {
                rig->setParameter(kFilterType, type);
                rig->setParameter(kFilterQ, q);
                rig.NoteOn(127);
                rig.NoteOn(20);
                auto l = rig.Render(8000);
                // This loop is needed besides the peak check, because Peak uses std::fmax, which
                // drops a NaN and would let it pass. The rig is shared by the six type and Q
                // settings of a rate, so filter memories and sounding notes carry over from one
                // setting to the next.
                for (float s : l)
                    ASSERT_TRUE(std::isfinite(s)) << rate << " " << type << " " << q;
                EXPECT_LT(Peak(l), 1000.0); // two resonant band passes reach about 100
            }
    }
}

TEST(SynthFilter, FortyEightDecibelsIsTwoSectionsInSeries)
{
    // At 48 dB the second section filters the first one's output with the same coefficients; at
    // 24 dB it stands, and switched on again it starts from silence on the first one's last outputs.
    Rig rig;
    FilterSound(rig);
    rig->setParameter(kFilterQ, 0.6f);
    rig->setParameter(kFilterPente, 1.0f);
    KovaVoice& v = rig->MutableVoice(0);
    rig->UpdateVoiceFilter(0, false);
    // A copy, not a reference: RenderFilter changes the live memories, while the reference must
    // advance its own from the same starting point.
    const Filter c = v.filter;
    float x[2] = {c.x1, c.x2}, y[2] = {c.y1, c.y2}, u[2] = {c.u1, c.u2}, z[2] = {c.z1, c.z2};
    // The terms are added one at a time because the outputs are compared for exact equality, and
    // regrouping float sums can change the last bits. The older slot is filled first, or both
    // would end up holding the newest value.
    auto section = [&](float in, float* ins, float* outs) {
        float o = c.b0 * in;
        o += c.b1 * ins[0];
        o += c.b2 * ins[1];
        o -= c.a1 * outs[0];
        o -= c.a2 * outs[1];
        ins[1] = ins[0];
        ins[0] = in;
        outs[1] = outs[0];
        outs[0] = o;
        return o;
    };
    uint32_t seed = 5;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and give values from -0.5 up to just below 0.5; the
        // first is about -0.262.
        return (float)(seed >> 8) / 16777216.0f - 0.5f;
    };
    for (int phase = 0; phase < 3; ++phase) {
        const bool second = phase != 1;
        rig->setParameter(kFilterPente, second ? 1.0f : 0.0f);
        if (phase == 1) {
            rig->UpdateVoiceFilter(0, false);
            z[0] = z[1] = 0.0f;
        }
        for (int n = 0; n < 500; ++n) {
            const float in = noise();
            const float first = section(in, x, y);
            // With the second section off, the comma expression still shifts the first section's
            // output into u and yields that output. Phase 2 therefore resumes with current inputs
            // in u and the zeros put into z in phase 1.
            const float want = second ? section(first, u, z) : (u[1] = u[0], u[0] = first);
            ASSERT_EQ(rig->RenderFilter(v, in), want) << phase << " " << n;
        }
    }
}
