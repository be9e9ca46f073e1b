#include "SynthTestUtil.h"

#include <gtest/gtest.h>

using namespace synth;
using namespace synthtest;

TEST(SynthEnvelopes, AttackZeroTakes89Samples)
{
    Rig rig;
    rig.NoteOn(60);
    rig.Render(88);
    EXPECT_LT(rig->Voice(0).outEnv.level, 1.0f);
    rig.Render(1);
    EXPECT_EQ(rig->Voice(0).outEnv.level, 1.0f);
}

TEST(SynthEnvelopes, TimesFollowTheirLaws)
{
    struct Case {
        float rate;
        float attack, decay, release; // parameter values
    } cases[] = {{44100.0f, 0.5f, 0.3f, 0.4f}, {48000.0f, 0.2f, 0.5f, 0.1f}, {96000.0f, 0.7f, 0.1f, 0.6f}};
    for (const Case& c : cases) {
        Rig rig(c.rate);
        rig->setParameter(kOutEnvAttack, c.attack);
        rig->setParameter(kOutEnvDecay, c.decay);
        rig->setParameter(kOutEnvSustain, 0.0f);
        rig->setParameter(kOutEnvRelease, c.release);
        const int attack = (int)std::ceil(2e-3 * std::pow(1000.0, c.attack) * c.rate * (1 - 1e-4));
        const int decay = (int)std::lround(10e-3 * std::pow(1000.0, c.decay) * c.rate);
        const int release = (int)std::lround(10e-3 * std::pow(1000.0, c.release) * c.rate);
        rig.NoteOn(60);
        int n = 0;
        while (rig->Voice(0).outEnv.level < 1.0f && n < 10 * attack) {
            rig.Render(1);
            ++n;
        }
        EXPECT_NEAR(n, attack, 2 + attack * 0.001) << c.rate; // float steps add up
        // The decay stage starts one step later and reaches 1 % after its time.
        rig.Render(1 + decay);
        EXPECT_NEAR(rig->Voice(0).outEnv.level, 0.01f, 0.0005f) << c.rate;
        // Release from the sustain-free decay: a new note at full level, released at once.
        Rig r2(c.rate);
        r2->setParameter(kOutEnvRelease, c.release);
        r2.NoteOn(60);
        r2.Render(200);
        r2.NoteOff(60);
        r2.Render(release);
        EXPECT_NEAR(r2->Voice(0).outEnv.level, 0.01f, 0.0005f) << c.rate;
    }
}

TEST(SynthEnvelopes, SustainOneHoldsAndFilterEnvelopeRunsPerTick)
{
    Rig rig;
    rig->setParameter(kOutEnvSustain, 1.0f);
    rig.NoteOn(60);
    rig.Render(5000);
    EXPECT_EQ(rig->Voice(0).outEnv.stage, kSustain);
    // One decay step is taken before the sustain stage is seen.
    EXPECT_NEAR(rig->Voice(0).outEnv.level, 1.0f, 0.003f);
    // The filter envelope steps once a control tick: attack 0 takes 89 ticks.
    Rig f;
    f->setParameter(kFilterEnvAttack, 0.0f);
    f->setParameter(kFilterEnvSustain, 1.0f);
    EXPECT_NEAR(f->FilterEnvRates().attack, 1.0f / (0.002f * 44100.0f / 16.0f), 1e-6);
}
