#include "SynthTestUtil.h"

#include <gtest/gtest.h>

using namespace synth;
using namespace synthtest;

TEST(SynthVoices, SilentBlockIsTheOffset)
{
    Rig rig;
    std::vector<float> r;
    auto l = rig.Render(256, &r);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(l[i], 0.00001f);
        ASSERT_EQ(r[i], 0.00001f);
    }
}

TEST(SynthVoices, PolyphonicChoiceAndNoStealing)
{
    Rig rig;
    for (int n = 0; n < 16; ++n) {
        rig.clock.now += 1;
        rig.NoteOn(40 + n);
    }
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(rig->Voice(v).note, 40 + v);
        EXPECT_EQ(rig->Voice(v).gate, 1);
    }
    // The seventeenth is dropped.
    rig.clock.now += 1;
    rig.NoteOn(90);
    for (int v = 0; v < 16; ++v)
        EXPECT_NE(rig->Voice(v).note, 90);
    // Releasing frees the voice (gate 0) even while it still sounds; the oldest released start wins.
    rig.NoteOff(45);
    rig.NoteOff(42);
    rig.Render(10);
    rig.clock.now += 1;
    rig.NoteOn(91);
    EXPECT_EQ(rig->Voice(2).note, 91);
    rig.clock.now += 1;
    rig.NoteOn(92);
    EXPECT_EQ(rig->Voice(5).note, 92);
    // Same note twice restarts the same voice; a note-off then ends it.
    rig.clock.now += 1;
    rig.NoteOn(47, 30);
    EXPECT_EQ(rig->Voice(7).velocity, 30);
    EXPECT_EQ(rig->Voice(7).outEnv.stage, kAttack);
    rig.NoteOff(47);
    EXPECT_EQ(rig->Voice(7).gate, 0);
    EXPECT_EQ(rig->Voice(7).outEnv.stage, kRelease);
    // A note-off for a note nobody plays changes nothing.
    rig.NoteOff(100);
    // A voice started in this very millisecond is not taken again: the note waits for the next.
    rig.NoteOn(93);
    for (int v = 0; v < 16; ++v)
        EXPECT_NE(rig->Voice(v).note, 93);
    rig.clock.now += 1;
    rig.NoteOn(93);
    EXPECT_EQ(rig->Voice(7).note, 93);
}

TEST(SynthVoices, VoiceEndsAfterRelease)
{
    Rig rig;
    rig.NoteOn(60);
    rig.Render(100);
    EXPECT_TRUE(rig->Voice(0).active);
    rig.NoteOff(60);
    rig.Render(2000); // release 0: 10 ms to 1 %
    EXPECT_FALSE(rig->Voice(0).active);
    auto l = rig.Render(16);
    EXPECT_EQ(l[0], 0.00001f);
}

TEST(SynthVoices, MonoLegato)
{
    Rig rig;
    rig->setParameter(kMonoMode, 1.0f);
    rig.NoteOn(60, 100);
    EXPECT_EQ(rig->Voice(0).note, 60);
    rig.Render(500);
    EXPECT_EQ(rig->Voice(0).outEnv.stage, kSustain);
    // A second key glides in without a new attack.
    rig.NoteOn(64, 50);
    EXPECT_EQ(rig->Voice(0).note, 64);
    EXPECT_EQ(rig->Voice(0).outEnv.stage, kSustain);
    EXPECT_EQ(rig->Voice(0).velocity, 100);
    EXPECT_FLOAT_EQ(rig->Voice(0).dco1.incTarget, rig->Dco1BaseIncrement() * GetSharedTables().noteFactor[64]);
    // Releasing E returns to C, still without an attack.
    rig.NoteOff(64);
    EXPECT_EQ(rig->Voice(0).note, 60);
    EXPECT_EQ(rig->Voice(0).gate, 1);
    EXPECT_EQ(rig->Voice(0).outEnv.stage, kSustain);
    EXPECT_FLOAT_EQ(rig->Voice(0).dco1.incTarget, rig->Dco1BaseIncrement() * GetSharedTables().noteFactor[60]);
    // Releasing C releases voice 0; the next key retriggers.
    rig.NoteOff(60);
    EXPECT_EQ(rig->Voice(0).gate, 0);
    EXPECT_EQ(rig->Voice(0).outEnv.stage, kRelease);
    rig.NoteOn(67, 20);
    EXPECT_EQ(rig->Voice(0).outEnv.stage, kAttack);
    EXPECT_EQ(rig->Voice(0).velocity, 20);
    for (int v = 1; v < 16; ++v)
        EXPECT_EQ(rig->Voice(v).gate, 0);
    // Switching MONO off silences everything at once.
    rig->setParameter(kMonoMode, 0.0f);
    EXPECT_EQ(rig->Voice(0).gate, 0);
    EXPECT_EQ(rig->Voice(0).outEnv.level, kEnvFloor);
    EXPECT_EQ(rig->HeldNotes(), 0);
}

TEST(SynthVoices, RetriggerRules)
{
    Rig rig;
    rig->setParameter(kDco1Sync, 1.0f);
    rig->setParameter(kDco2Sync, 1.0f);
    rig->setParameter(kLfo1Sync, 1.0f);
    rig->setParameter(kLfo1Delay, 0.5f);
    rig.NoteOn(60);
    const KovaVoice& v = rig->Voice(0);
    EXPECT_TRUE(v.dco1.reset);
    EXPECT_TRUE(v.dco2.reset);
    EXPECT_EQ(v.lfo1.delay, (int)(std::pow(200.0f, 0.5f) * 44100.0f * 0.0625f * 0.01f));
    EXPECT_EQ(v.dcoEnv.stage, kAttack);
    EXPECT_EQ(v.filterEnv.stage, kAttack);
    rig.Render(1);
    EXPECT_FALSE(v.dco1.reset);
    EXPECT_EQ(v.dco1.phase, kTableSize / 4);
}

TEST(SynthVoices, MidiControllersAndBend)
{
    Rig rig;
    struct {
        int byte;
        float bend;
    } bends[] = {{0, -1.0f}, {64, 0.0f}, {127, 0.984375f}};
    for (auto b : bends) {
        rig->HandleMidi(0xE3, 0x55, (uint8_t)b.byte);
        EXPECT_EQ(rig->PitchBend(), b.bend);
    }
    // Full bend down with the default range of 0 keeps the pitch; range 12 lowers an octave.
    rig->HandleMidi(0xE0, 0, 0);
    const float flat = rig->Dco1BaseIncrement();
    rig->setParameter(kDco1PitchBend, (12.0f + 24.0f + 0.5f) / 48.0f);
    EXPECT_FLOAT_EQ(rig->Dco1BaseIncrement(), flat); // takes effect at the next bend
    rig->HandleMidi(0xE0, 0, 0);
    EXPECT_NEAR(rig->Dco1BaseIncrement(), flat / 2.0f, flat * 1e-5f);
    rig->HandleMidi(0xB0, 1, 127);
    EXPECT_EQ(rig->ModWheel(), 1.0f);
    rig.NoteOn(60);
    rig.NoteOn(64);
    rig->HandleMidi(0xB5, 123, 0);
    EXPECT_EQ(rig->Voice(0).gate, 0);
    EXPECT_EQ(rig->Voice(1).outEnv.stage, kRelease);
    // Program change.
    rig->HandleMidi(0xC0, 7, 0);
    EXPECT_EQ(rig->getProgram(), 7);
    // Velocity 0 is a note-off.
    rig.NoteOn(70);
    rig->HandleMidi(0x90, 70, 0);
    for (int v = 0; v < 16; ++v) {
        if (rig->Voice(v).note == 70) {
            EXPECT_EQ(rig->Voice(v).gate, 0);
        }
    }
}

TEST(SynthVoices, LevelVelocityAndBalance)
{
    Rig rig;
    rig->setParameter(kOutVelocity, 1.0f);
    rig.NoteOn(60, 1);
    rig.Render(1);
    EXPECT_NEAR(rig->Voice(0).leftGain, 1.0f - 126.0f / 128.0f, 1e-6);
    rig->setParameter(kOutLevel, 1.0f);
    EXPECT_FLOAT_EQ(rig->Voice(0).levelGain, 2.0f);
    rig->setParameter(kOutLevel, 0.8228162f);
    EXPECT_NEAR(rig->Voice(0).levelGain, 1.0f, 1e-5);
    // Balance 1: right K, left 0 (smoothing off on a fresh voice).
    rig->setParameter(kOutVelocity, 0.0f);
    rig->setParameter(kOutBalance, 1.0f);
    rig.NoteOn(62);
    rig.Render(1);
    EXPECT_NEAR(rig->Voice(1).rightGain, 1.0f, 1e-5);
    EXPECT_NEAR(rig->Voice(1).leftGain, 0.0f, 1e-6);
}

// After a restart the engine sounds as it did the first time, whatever played in between:
// oscillator phases, filter memories, glides and envelopes start as constructed.
TEST(SynthVoices, RestartForgetsWhatPlayedBefore)
{
    auto phrase = [](Rig& rig) {
        rig->Restart();
        rig.NoteOn(36);
        auto sound = rig.Render(3000);
        rig.NoteOff(36);
        rig.clock.now += 10;
        rig.NoteOn(43);
        auto more = rig.Render(3000);
        sound.insert(sound.end(), more.begin(), more.end());
        rig.NoteOff(43);
        return sound;
    };
    Rig rig(44100.0f, false); // the default sound: two saws through a resonant low pass
    auto first = phrase(rig);
    for (int n : {48, 55, 60, 31}) {
        rig.clock.now += 10;
        rig.NoteOn(n);
        rig.Render(1111);
    }
    auto again = phrase(rig);
    ASSERT_EQ(first.size(), again.size());
    double largest = 0.0;
    for (size_t i = 0; i < first.size(); ++i)
        largest = std::max(largest, (double)std::fabs(first[i] - again[i]));
    EXPECT_EQ(largest, 0.0);
}
