/*
 * Checks a strip's state when built, after a reset, and after parameter writes and event seeks.
 * Most tests use a strip on the stack and compare its public fields directly. Two of them change
 * state shared by the whole program, the random source and the current audio object, and must do
 * so before building the strip, since the constructor reads both. They put back null afterwards so
 * that later tests don't see it.
 */
#include "host/model/Instrument.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/engine/Audio.h"
#include "host/engine/HostTime.h"
#include "host/engine/Plugin.h"

namespace {

// The random source is a plain function without data of its own, so the tests choose its result
// through this variable.
int gRandom = 0;
int FixedRandom()
{
    return gRandom;
}

} // namespace

TEST(Instrument, NewStripDefaults)
{
    CInstrument s(3);
    EXPECT_EQ(s.ready, 1);
    EXPECT_FLOAT_EQ(s.level, 73.67f);
    EXPECT_EQ(s.pan, 0.0f);
    EXPECT_EQ(s.loopMode, 1.0f);
    EXPECT_EQ(s.chainMode, 0.0f);
    EXPECT_EQ(s.randomMode, 0.0f);
    for (CPattern* p : s.patterns) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->stepCount, 16);
        EXPECT_TRUE(p->notes.empty());
    }
    ASSERT_NE(s.previewPattern, nullptr);
    EXPECT_EQ(s.selectedPattern, 0);
    EXPECT_EQ(s.playingPattern, 0);
    EXPECT_EQ(s.queuedPattern, -1);
    EXPECT_EQ(s.currentStep, -1);
    EXPECT_EQ(s.restartStep, -1);
    EXPECT_EQ(s.playListCursor, -1);
    EXPECT_EQ(s.stepNumber, 64);
    EXPECT_EQ(s.midiInChannel, 0);
    EXPECT_EQ(s.midiKeyFrom, 0);
    EXPECT_EQ(s.midiKeyTo, 127);
    EXPECT_EQ(s.midiPitchBend, 1);
    EXPECT_EQ(s.midiProgramChange, 1);
    EXPECT_EQ(s.keyRangeLearn, -1);
    EXPECT_EQ(s.iconIndex, -1);
    EXPECT_EQ(s.eventEditorSongMixParam, -1);
    // EQ: 20 * 800^x Hz gives 100, 500 and 2000 Hz; Q 0.707; 0 dB.
    const float hz[3] = {100, 500, 2000};
    for (int b = 0; b < 3; ++b) {
        // The stored value is the exponent x, not hertz: 100 Hz is about 0.241, 500 Hz about 0.482
        // and 2000 Hz about 0.689.
        EXPECT_NEAR(20.0 * std::pow(800.0, (double)s.eqFreq[b]), hz[b], 0.2);
        EXPECT_FLOAT_EQ(s.eqQ[b], 0.707f);
        EXPECT_EQ(s.eqGain[b], 0.0f);
    }
    EXPECT_NE(s.plugin, nullptr);
    EXPECT_NE(s.inserts[0], nullptr);
    EXPECT_NE(s.inserts[1], nullptr);
    EXPECT_EQ(s.mixParams.size(), 24u);
    EXPECT_EQ(s.midiParams.size(), 4u);
    for (int n = 0; n < 24; ++n)
        EXPECT_EQ(s.mixParams[(size_t)n]->index, n);
    EXPECT_EQ(s.balls.size(), 1u);
    EXPECT_EQ(s.presets.size(), 3u);
    EXPECT_EQ(s.backgroundColour, 0x303030u);
    EXPECT_EQ(s.arpDirection, 1);
}

TEST(Instrument, ColourChannels)
{
    // A channel is r / 256 + 128 in whole numbers: 0 and 255 give 128, 256 gives 129 and 32767
    // gives 255. Channels thus stay in the brighter half, and a fixed source makes all three
    // equal.
    for (int r : {0, 255, 256, 32767}) {
        gRandom = r;
        SetHostRandomSource(FixedRandom);
        CInstrument s;
        uint32_t c = (uint32_t)(r / 256 + 128);
        EXPECT_EQ(s.colour, (c << 16) | (c << 8) | c);
        SetHostRandomSource(nullptr);
    }
}

TEST(Instrument, StripAddedDuringASoloIsMutedBySolo)
{
    CAudio audio;
    SetAudio(&audio);
    CInstrument* soloed = new CInstrument;
    CInstrument* silenced = new CInstrument;
    soloed->solo = 1.0f;
    silenced->mutedBySolo = 1.0f;
    audio.instruments = {soloed, silenced};
    // This strip is not in the list itself; it takes its mute from the strips already there while
    // it is being built.
    CInstrument third;
    EXPECT_EQ(third.mutedBySolo, 1.0f);
    delete soloed;
    delete silenced;
    // The list holds plain pointers to the two deleted strips. It must be empty before the next
    // strip is built, because the constructor looks through it.
    audio.instruments.clear();
    CInstrument fourth;
    EXPECT_EQ(fourth.mutedBySolo, 0.0f);
    // The audio object is local to this test, so the global pointer must not outlive it.
    SetAudio(nullptr);
}

TEST(Instrument, ResetKeepsSoloAndSongMixEvents)
{
    CInstrument s(2);
    s.solo = 1.0f;
    s.mutedBySolo = 1.0f;
    s.keyboardOn = 1.0f;
    s.level = 10.0f;
    s.chainMode = 1.0f;
    s.loopMode = 0.0f;
    s.swing = 0.3f;
    s.chainFlags[4] = 1;
    s.selectedPattern = 5;
    s.patterns[3]->AddNote(0, 1, 60, 100);
    s.patterns[3]->stepCount = 32;
    // The lists take the new objects as raw pointers; the test does not delete them.
    s.playList.PushBack(new CPlayListBlock(1, 0, 0));
    s.mixParams[0]->songEvents.PushBack(new CEventPoint(1, 64));
    s.midiParams[1]->patternEvents[3].PushBack(new CEventPoint(1, 64));
    CParamEvent* learned = new CParamEvent;
    learned->index = 9;
    learned->songEvents.PushBack(new CEventPoint(2, 0.5f));
    learned->patternEvents[0].PushBack(new CEventPoint(2, 0.5f));
    s.plugin->params.PushBack(learned);
    s.sendLevel[2] = 100;
    s.touchedMixParams = 0xFF;

    // Everything above was moved off its default first, so each check below tells a kept value
    // from a restored one.
    s.Reset();
    EXPECT_EQ(s.solo, 1.0f);
    EXPECT_EQ(s.mutedBySolo, 1.0f);
    EXPECT_EQ(s.keyboardOn, 1.0f);
    EXPECT_FLOAT_EQ(s.level, 73.67f);
    EXPECT_EQ(s.loopMode, 1.0f);
    EXPECT_EQ(s.chainMode, 0.0f);
    EXPECT_EQ(s.swing, 0.0f);
    EXPECT_EQ(s.chainFlags[4], 0);
    EXPECT_EQ(s.selectedPattern, 0);
    EXPECT_TRUE(s.patterns[3]->notes.empty());
    EXPECT_EQ(s.patterns[3]->stepCount, 16);
    EXPECT_TRUE(s.playList.empty());
    // Song events survive for the strip's mix parameters only. Those of the plug-in parameter are
    // cleared below, as are the pattern events.
    EXPECT_EQ(s.mixParams[0]->songEvents.size(), 1u);
    EXPECT_TRUE(s.midiParams[1]->patternEvents[3].empty());
    EXPECT_TRUE(learned->songEvents.empty());
    EXPECT_TRUE(learned->patternEvents[0].empty());
    EXPECT_EQ(learned->index, 9); // still names its parameter
    EXPECT_EQ(s.sendLevel[2], 0.0f);
    EXPECT_EQ(s.touchedMixParams.load(), 0u);
    // A new strip has one ball, but a reset leaves none, so the two states are not identical.
    EXPECT_TRUE(s.balls.empty());
    EXPECT_EQ(s.presets.size(), 2u);
}

TEST(Instrument, MixParamsWriteTheirFields)
{
    CInstrument s;
    // The numbers interleave the fields. An equalizer band takes three from 4 on, so eqQ[2] is 4 +
    // 2 * 3 + 1 = 11. A send takes two from 15 on, so sendLevel[3] is 15 + 3 * 2 + 1 = 22.
    struct Case {
        int n;
        float value;
        float* field;
    } cases[] = {
        {0, 100, &s.level},     {1, -0.5f, &s.pan},       {2, 1, &s.mute},         {3, 1, &s.eqOn},
        {7, 0.2f, &s.eqFreq[1]}, {11, 0.4f, &s.eqQ[2]},   {6, -1, &s.eqGain[0]},   {14, 1, &s.insertOn[1]},
        {19, 1, &s.sendOn[2]},  {22, 90, &s.sendLevel[3]}, {23, 1, &s.synchro},
    };
    for (const Case& c : cases) {
        // Touched bits add up over calls, so they are cleared to let the check demand exactly bit
        // n.
        s.touchedMixParams = 0;
        s.SetMixParam(c.n, c.value);
        EXPECT_EQ(*c.field, c.value) << c.n;
        EXPECT_EQ(s.touchedMixParams.load(), 1u << c.n);
    }
    s.touchedMixParams = 0;
    s.SetMixParam(24, 1); // touches, writes nothing
    EXPECT_EQ(s.touchedMixParams.load(), 1u << 24);
    // Numbers far outside the list must simply return; no field is compared after them.
    s.SetMixParam(-3, 1);
    s.SetMixParam(1000, 1);
    s.SetMixParamNormalized(0, 0.5f);
    // Level runs from 0 to 127, so 0.5 gives 63.5. Pan runs from -1 to 1, so 0.25 gives 0.25 * 2 -
    // 1 = -0.5.
    EXPECT_FLOAT_EQ(s.level, 63.5f);
    s.SetMixParamNormalized(1, 0.25f);
    EXPECT_FLOAT_EQ(s.pan, -0.5f);
    s.SetMixParamNormalized(24, 1.0f); // beyond the strip's list: nothing
    s.SetMixParamNormalized(-1, 1.0f);
}

TEST(Instrument, SeekAndPrepareSetTheCursors)
{
    CInstrument s;
    CParamEvent* p = s.mixParams[1];
    for (float t : {1.0f, 3.0f, 5.0f})
        p->songEvents.PushBack(new CEventPoint(t, t));
    // A leftover position, to show that seeking in the song also rewinds the pattern cursor.
    p->patternCursor = 4;
    s.SeekEvents(4.0f);
    // The points lie at 1, 3 and 5. Seeking to 4 stops at index 1, the last point not after it.
    EXPECT_EQ(p->songCursor, 1);
    EXPECT_EQ(p->patternCursor, 0);
    EXPECT_EQ(s.mixParams[0]->songCursor, -1); // an empty list
    s.SeekEvents(0.5f);
    // Before the first point the cursor is 0, not -1; -1 is what an empty list gets.
    EXPECT_EQ(p->songCursor, 0);
    s.midiParams[2]->patternCursor = 3;
    s.PrepareEvents();
    EXPECT_EQ(s.midiParams[2]->patternCursor, 0);
}
