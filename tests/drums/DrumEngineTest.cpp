// The drum engine rendered on a ramp sample: routing, outputs, decay, loop, reverse, pan, mute, solo.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/drums/DrumTestUtil.h"

namespace {

// The checks take frame n of the ramp to be n * 8 / 32768, so the last frame, 3999 * 8 = 31992,
// stays just inside 16 bits.
constexpr int kRampFrames = 4000;
constexpr float kVel = 127.0f / 128.0f; // velocity 127 at LevelVelocity 1

// Every channel in use plays the ramp; all values at their defaults.
class DrumEngine : public ::testing::Test {
  protected:
    void SetUp() override
    {
        rig.files.files["ramp.wav"] = MakeWav(Ramp(kRampFrames), 1);
        for (int c = 0; c < kDrumChannelsInUse; ++c) {
            rig.SetWave(c, "ramp.wav");
            for (int k = 1; k < kDrumKinds; ++k)
                rig.Set(c, k, kDrumDefaults[k]);
        }
    }
    // Full-velocity scale of channel 0, read from the live voice so that the expected values
    // follow whatever level is set.
    float Gain() const { return rig.drums->Voice(0).levelGain * kVel; }
    DrumRig rig;
};

TEST_F(DrumEngine, NoteRoutingAndFirstValue)
{
    // Note 36 on MIDI channel 6 starts channel 0; its first value is one step past the start.
    rig.Midi(0x95, 36, 127);
    Rendered r = rig.Render(4);
    EXPECT_EQ(rig.drums->Voice(0).gate, 1);
    EXPECT_NEAR(r.out[0][0], 8.0f / 32768.0f * Gain(), 1e-9);
    // The position moves before each read, one frame at a time, so the fourth output value is
    // frame 4: 4 * 8 = 32.
    EXPECT_NEAR(r.out[1][3], 32.0f / 32768.0f * Gain(), 1e-9);
    for (int c = 1; c < kDrumChannels; ++c)
        EXPECT_EQ(rig.drums->Voice(c).gate, 0) << c;

    // Note 44 matches no channel.
    DrumRig other;
    other.Midi(0x90, 44, 100);
    other.Render(8);
    for (int c = 0; c < kDrumChannels; ++c)
        EXPECT_EQ(other.drums->Voice(c).gate, 0) << c;
}

TEST_F(DrumEngine, SameNoteOnTwoChannelsPlaysTheLowerOne)
{
    rig.drums->SetNote(5, 38.0f); // channel 2 answers 38 as well
    rig.Midi(0x90, 38, 100);
    rig.Render(4);
    EXPECT_EQ(rig.drums->Voice(2).gate, 1);
    EXPECT_EQ(rig.drums->Voice(5).gate, 0);
}

TEST_F(DrumEngine, DecayDecidesWhatHappensAtNoteOff)
{
    struct Case {
        float decay;
        bool playsOn;
    } cases[] = {{0.0f, false}, {1.0f, true}, {0.3f, true}};
    for (const Case& k : cases) {
        rig.Set(0, kDrumDecay, k.decay);
        rig.Midi(0x90, 36, 127);
        // The two renders use only 200 of the 4000 frames, so silence in the second one comes from
        // the note-off and not from the end of the sample.
        rig.Render(100);
        rig.Midi(0x80, 36, 0);
        Rendered r = rig.Render(100);
        EXPECT_EQ(r.Peak(0) > 0.0f, k.playsOn) << k.decay;
        // Played on, it stops at the window end.
        r = rig.Render(kRampFrames);
        EXPECT_EQ(r.out[0].back(), 0.0f);
        EXPECT_FALSE(rig.drums->Voice(0).active);
    }
}

TEST_F(DrumEngine, LoopPlaysOnAfterNoteOffUntilAProgramChange)
{
    rig.Set(0, kDrumLoop, 1.0f);
    rig.Midi(0x90, 36, 127);
    rig.Render(10);
    rig.Midi(0x80, 36, 0);
    // Three sample lengths: sound in the last 500 frames can only come from wrapping round, since
    // a single pass ends after 4000.
    Rendered r = rig.Render(3 * kRampFrames);
    EXPECT_GT(r.Peak(0), 0.5f);
    float tail = 0;
    for (int i = 3 * kRampFrames - 500; i < 3 * kRampFrames; ++i)
        tail = std::fmax(tail, std::fabs(r.out[0][(size_t)i]));
    EXPECT_GT(tail, 0.0f);
    rig.Midi(0xC0, 1, 0);
    // These two frames let the program change take effect; silence is measured only after them.
    rig.Render(2);
    r = rig.Render(200);
    EXPECT_EQ(r.Peak(0), 0.0f);
}

TEST_F(DrumEngine, ReverseWrapsWhileGatedAndRunsOutAfterNoteOff)
{
    rig.Set(0, kDrumReverse, 1.0f);
    rig.Set(0, kDrumLoop, 1.0f);
    // With 4000 frames the window runs from 1000 up to 2000.
    rig.Set(0, kDrumWaveBegin, 0.25f);
    rig.Set(0, kDrumWaveEnd, 0.5f);
    rig.Midi(0x90, 36, 127);
    Rendered r = rig.Render(1);
    // Starts at 2000 - 1, moves first: reads frame 1998.
    EXPECT_NEAR(r.out[0][0], 1998 * 8 / 32768.0f * Gain(), 1e-6);
    // 999 steps down reach the window begin (1000); the next frame wraps to 1999.
    r = rig.Render(999);
    // The first render already took one of those steps, so this one makes the other 998, down to
    // 1000, and then the wrap.
    EXPECT_NEAR(rig.drums->Voice(0).position, 1999.0f, 1e-3);
    rig.Midi(0x80, 36, 0);
    // With the gate closed the voice no longer wraps, although Loop is on: the 1000 frames of the
    // window run out within these 1100, and the position becomes -1, its idle value.
    r = rig.Render(1100);
    EXPECT_EQ(rig.drums->Voice(0).position, -1.0f);
    EXPECT_FALSE(rig.drums->Voice(0).active);
    EXPECT_EQ(r.out[0].back(), 0.0f);
}

TEST_F(DrumEngine, PanLaw)
{
    // The cases fit a law where the nearer side stays at 1 and the other is 1 - 3 * |pan - 0.5|,
    // floored at 0: pan 0.6 gives 0.7, 0.75 gives 0.25 and 1.0 gives 0.
    struct Case {
        float pan, left, right;
    } cases[] = {{0.0f, 1, 0},    {0.25f, 1, 0.25f}, {0.5f, 1, 1},
                 {0.6f, 0.7f, 1}, {0.75f, 0.25f, 1}, {1.0f, 0, 1}};
    for (const Case& k : cases) {
        rig.Set(0, kDrumPan, k.pan);
        rig.Set(0, kDrumEffect1, 1.0f);
        rig.Set(0, kDrumEffect2, 1.0f);
        rig.Midi(0x90, 36, 127);
        rig.Render(1);
        const DrumVoice& v = rig.drums->Voice(0);
        // Both effects are set to 1, so the gain of send 1 serves as the expected value for send 2
        // too.
        float a = v.levelGain * kVel, g = v.send1Gain * kVel;
        EXPECT_NEAR(v.mainLeft, a * k.left, 1e-5) << k.pan;
        EXPECT_NEAR(v.mainRight, a * k.right, 1e-5) << k.pan;
        EXPECT_NEAR(v.send1Left, g * k.left, 1e-5) << k.pan;
        EXPECT_NEAR(v.send2Right, g * k.right, 1e-5) << k.pan;
        rig.Midi(0x80, 36, 0);
        // Decay 0 lets the note-off end the voice, so the next pan value is tested on a fresh
        // note; Decay then goes back to 1.
        rig.Set(0, kDrumDecay, 0.0f);
        rig.Render(2);
        rig.Set(0, kDrumDecay, 1.0f);
    }
    // An out-of-range pan is clamped and the clamp is stored.
    rig.Set(0, kDrumPan, 1.5f);
    EXPECT_EQ(rig.drums->getParameter(kDrumPan), 1.0f);
}

TEST_F(DrumEngine, EachChannelReachesItsOutputPairs)
{
    // Channel c: main full, send 1 full, send 2 off; the send outputs carry the sample.
    for (int c = 0; c < kDrumChannelsInUse; ++c) {
        // A new rig for each channel, with a sample on that channel alone, so no other voice can
        // add to the outputs.
        DrumRig one;
        one.files.files["ramp.wav"] = MakeWav(Ramp(kRampFrames), 1);
        one.SetWave(c, "ramp.wav");
        for (int k = 1; k < kDrumKinds; ++k)
            one.Set(c, k, kDrumDefaults[k]);
        one.Set(c, kDrumEffect1, 1.0f);
        one.Set(c, kDrumEffect2, 0.0f);
        one.Set(c, kDrumWaveBegin, 0.5f);
        one.Midi(0x90, 36 + c, 127);
        Rendered r = one.Render(64);
        // Begin 0.5 is frame 2000, and the 64th value is read after 64 steps, at frame 2064.
        float expect = (2000 + 64) * 8 / 32768.0f * kVel;
        EXPECT_NEAR(r.out[0][63], expect * one.drums->Voice(c).levelGain, 1e-4) << c;
        EXPECT_NEAR(r.out[1][63], r.out[0][63], 1e-6) << c;
        // The sends do not pass through levelGain, and an effect value of 1 is a gain of 1, so the
        // bare sample value is expected.
        EXPECT_NEAR(r.out[2][63], expect, 1e-4) << c;
        EXPECT_NEAR(r.out[3][63], expect, 1e-4) << c;
        // An effect value of 0 leaves a gain of 1e-6 and not zero, hence a small bound in place of
        // an exact comparison.
        EXPECT_LT(r.Peak(4), 1e-5f) << c;
        EXPECT_LT(r.Peak(5), 1e-5f) << c;
    }
}

TEST_F(DrumEngine, MuteAndSoloSilenceAllSixOutputs)
{
    for (int c = 0; c < kDrumChannelsInUse; ++c) {
        rig.Set(c, kDrumEffect1, 1.0f);
        rig.Set(c, kDrumEffect2, 1.0f);
    }
    auto playAll = [this] {
        for (int c = 0; c < kDrumChannelsInUse; ++c)
            rig.Midi(0x90, 36 + c, 127);
        return rig.Render(300);
    };
    auto silent = [](const Rendered& r) {
        for (int o = 0; o < kDrumOutputs; ++o)
            if (r.Peak(o) != 0.0f)
                return false;
        return true;
    };
    for (int c = 0; c < kDrumChannelsInUse; ++c)
        rig.Set(c, kDrumMute, 1.0f);
    EXPECT_TRUE(silent(playAll()));
    // Muting drops the gain to its 1e-6 floor, which alone would leave a faint trace; the exact
    // zero above shows that a muted voice adds nothing at all.
    EXPECT_EQ(rig.drums->Voice(3).levelGain, 1e-6f);

    for (int c = 0; c < kDrumChannelsInUse; ++c)
        rig.Set(c, kDrumMute, c == 3 ? 0.0f : 1.0f);
    EXPECT_FALSE(silent(playAll()));

    // Solo on channel 3 with channel 3 muted: nothing; unmuted others stay out.
    for (int c = 0; c < kDrumChannelsInUse; ++c)
        rig.Set(c, kDrumMute, c == 3 ? 1.0f : 0.0f);
    // Solo does not override mute: channel 3 shuts out the others and is itself still silent.
    rig.drums->SetSolo(true, 3);
    EXPECT_TRUE(silent(playAll()));
    rig.drums->SetSolo(false, 3);
    EXPECT_FALSE(silent(playAll()));
}

TEST_F(DrumEngine, LevelAndSendLaws)
{
    struct Case {
        // Above the floor the send gain is half the level gain for the same value: 0.5 against 1
        // and 1 against 2.
        float value, level, send;
    } cases[] = {{0.0f, 1e-6f, 1e-6f}, {0.01f, 1e-6f, 1e-6f}, {0.869176f, 1.0f, 0.5f}, {1.0f, 2.0f, 1.0f}};
    for (const Case& k : cases) {
        rig.Set(1, kDrumLevel, k.value);
        rig.Set(1, kDrumEffect2, k.value);
        EXPECT_NEAR(rig.drums->Voice(1).levelGain, k.level, 1e-4) << k.value;
        EXPECT_NEAR(rig.drums->Voice(1).send2Gain, k.send, 1e-4) << k.value;
    }
}

TEST_F(DrumEngine, ControllerAllNotesOffClosesGatesOneShotsPlayOn)
{
    rig.Set(1, kDrumDecay, 0.0f);
    rig.Midi(0x90, 36, 127);
    rig.Midi(0x90, 37, 127);
    rig.Render(10);
    // Controller 123 is all notes off. It arrives on MIDI channel 4 while the notes came on
    // channel 1, and must close their gates all the same.
    rig.Midi(0xB3, 123, 0);
    Rendered r = rig.Render(50);
    EXPECT_EQ(rig.drums->Voice(0).gate, 0);
    EXPECT_EQ(rig.drums->Voice(1).gate, 0);
    EXPECT_GT(std::fabs(r.out[0].back()), 0.0f); // channel 0: Decay 1 plays on
    EXPECT_FALSE(rig.drums->Voice(1).active);
}

TEST_F(DrumEngine, ProgramChangesOutsideTheKitsAreIgnored)
{
    rig.Midi(0xC0, 9, 0);
    rig.Render(2);
    // Still 0, so the number was dropped and not clamped to the nearest kit.
    EXPECT_EQ(rig.drums->getProgram(), 0);
    rig.Midi(0xC0, 3, 0);
    rig.Render(2);
    EXPECT_EQ(rig.drums->getProgram(), 3);
}

TEST_F(DrumEngine, TuneAndVelocity)
{
    rig.Set(0, kDrumTune, 1.0f);
    rig.Midi(0x90, 36, 64);
    rig.Render(1);
    // Full Tune multiplies the step by 2^1.5, which is 18 semitones up.
    EXPECT_NEAR(rig.drums->Voice(0).step, std::sqrt(8.0f), 1e-5);
    rig.Set(1, kDrumTuneVelocity, 1.0f);
    rig.Set(1, kDrumLevelVelocity, 0.5f);
    rig.Midi(0x90, 37, 64);
    rig.Render(1);
    const DrumVoice& v = rig.drums->Voice(1);
    // With TuneVelocity at 1, velocity 64 raises the step by 64 / 128, to 1.5.
    EXPECT_NEAR(v.step, 1.5f, 1e-5);
    // At LevelVelocity 0.5 half of the level is fixed and half follows the velocity: 0.25 + 0.5 =
    // 0.75 of levelGain.
    EXPECT_NEAR(v.mainLeft, v.levelGain * (64 * 0.5f / 128 + 0.5f), 1e-5);
}

TEST_F(DrumEngine, WindowStaysInsideTheSample)
{
    // Out-of-range window values are clamped; a window above the sample never reads past it.
    rig.Set(0, kDrumWaveEnd, 3.0f);
    rig.Set(0, kDrumWaveBegin, -2.0f);
    EXPECT_EQ(rig.drums->getParameter(kDrumWaveEnd), 1.0f);
    EXPECT_EQ(rig.drums->getParameter(kDrumWaveBegin), 0.0f);
    rig.Set(0, kDrumWaveBegin, 0.8f);
    rig.Set(0, kDrumWaveEnd, 0.5f);
    // An end set below the begin is raised to the begin, so the window can be empty but never
    // reversed.
    EXPECT_NEAR(rig.drums->getParameter(kDrumWaveEnd), 0.8f, 0);
    rig.Set(0, kDrumWaveEnd, 1.0f);
    rig.Set(0, kDrumTune, 1.0f);
    rig.Midi(0x90, 36, 127);
    // The window holds 800 frames and the step is about 2.83, so the voice runs out after some 283
    // values and the rest must be exact silence.
    Rendered r = rig.Render(kRampFrames);
    EXPECT_EQ(r.out[0].back(), 0.0f);
    // Non-numbers are ignored.
    rig.Set(0, kDrumLevel, std::nanf(""));
    EXPECT_TRUE(std::isfinite(rig.drums->getParameter(kDrumLevel)));
}

TEST_F(DrumEngine, SampleRateChangeRefreshesChannelsWithoutRereading)
{
    int reads = rig.files.total;
    rig.Midi(0x90, 36, 127);
    rig.Render(10);
    rig.drums->setSampleRate(44100.0f);
    EXPECT_GT(rig.drums->Voice(0).position, 0.0f) << "the same rate does nothing";
    rig.drums->setSampleRate(48000.0f);
    // A new rate stops the playing voice, back to the idle position, but the sample is kept: the
    // read count has not moved.
    EXPECT_EQ(rig.drums->Voice(0).position, -1.0f);
    EXPECT_EQ(rig.files.total, reads);
}

} // namespace
