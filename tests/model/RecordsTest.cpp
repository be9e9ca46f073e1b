/*
 * Checks where AddNote puts a note, what new patterns, balls and presets hold, and that copies
 * share nothing with their source. The copy tests follow one path: fill a source, copy it, change
 * one side, then look at the other. Notes and parameter events are held by pointer, so a copy that
 * took over the pointers would let a later edit of the strip reach a stored preset.
 */
#include "host/model/Records.h"

#include <gtest/gtest.h>

#include <cmath>

#include "host/engine/Audio.h"
#include "host/model/Instrument.h"

namespace {

std::vector<float> Starts(const CPattern& p)
{
    std::vector<float> s;
    for (const CNote* n : p.notes)
        s.push_back(n->start);
    return s;
}

} // namespace

TEST(Pattern, AddNoteKeepsStartOrder)
{
    CPattern p;
    EXPECT_EQ(p.stepCount, 16);
    EXPECT_EQ(p.AddNote(4, 1, 60, 100), 0); // empty pattern
    EXPECT_EQ(p.AddNote(8, 1, 61, 100), 1); // later than every note: the former count
    EXPECT_EQ(p.AddNote(2, 1, 62, 100), 0);
    EXPECT_EQ(p.AddNote(4, 1, 63, 100), 1); // in front of the notes with the same start
    EXPECT_EQ(p.AddNote(4, 1, 64, 100), 1);
    EXPECT_EQ(Starts(p), (std::vector<float>{2, 4, 4, 4, 8}));
    // Among equal starts the newest note comes first: the keys now run 62, 64, 63, 60, 61.
    EXPECT_EQ(p.notes[1]->key, 64);
    EXPECT_EQ(p.notes[3]->key, 60);
    // The values are stored as given.
    p.AddNote(1, -2, 300, 0);
    // Start 1 puts the note in front of the one at 2. Key 300 is above MIDI's 127 and is neither
    // clamped nor refused.
    EXPECT_EQ(p.notes[0]->key, 300);
}

TEST(Pattern, CopiesAreWholeAndIndependent)
{
    CPattern source;
    source.stepCount = 12;
    source.AddNote(0, 1, 60, 100);
    source.AddNote(3, 2, 62, 90);
    CPattern copy(source);
    EXPECT_EQ(copy.stepCount, 12);
    ASSERT_EQ(copy.notes.size(), 2u);
    EXPECT_NE(copy.notes[0], source.notes[0]);
    copy.notes[0]->key = 10;
    copy.AddNote(5, 1, 64, 100);
    // Both sides have now changed: the source keeps only key 60, while the copy holds 10, 62 and
    // 64. Its note 62 must outlive the source's.
    source.notes.Erase(1);
    EXPECT_EQ(source.notes[0]->key, 60);
    EXPECT_EQ(source.notes.size(), 1u);
    EXPECT_EQ(copy.notes.size(), 3u);
    EXPECT_EQ(copy.notes[1]->key, 62);
    EXPECT_EQ(copy.notes[1]->length, 2.0f);
    EXPECT_EQ(copy.notes[1]->velocity, 90);
}

TEST(Ball, DefaultsAndCopies)
{
    CBall ball;
    EXPECT_EQ(ball.x, 64.0f);
    EXPECT_EQ(ball.y, 64.0f);
    EXPECT_EQ(ball.randomRate, 0.0f);
    EXPECT_EQ(ball.midiChannel, 0);
    EXPECT_EQ(ball.horizontalCc, 0);
    EXPECT_EQ(ball.verticalCc, 0);
    CParamEvent* a = new CParamEvent;
    a->target = CParamEvent::kTargetInsert1;
    a->index = 4;
    a->minimum = 10;
    a->maximum = 100;
    ball.horizontalParams.PushBack(a);
    ball.verticalParams.PushBack(new CParamEvent);
    ball.x = 3;
    ball.randomRate = 2;
    ball.randomCountdown = 7;
    ball.midiChannel = 5;
    ball.verticalCc = 74;

    // The copy is a new object that the caller has to delete.
    CBall* copy = CBall::CopyFrom(ball);
    EXPECT_EQ(copy->x, 3.0f);
    EXPECT_EQ(copy->randomRate, 2.0f);
    // The source's countdown of 7 is not taken over, unlike its rate; the copy starts at 0.
    EXPECT_EQ(copy->randomCountdown, 0);
    EXPECT_EQ(copy->midiChannel, 5);
    EXPECT_EQ(copy->verticalCc, 74);
    ASSERT_EQ(copy->horizontalParams.size(), 1u);
    ASSERT_EQ(copy->verticalParams.size(), 1u);
    EXPECT_NE(copy->horizontalParams[0], a);
    EXPECT_EQ(copy->horizontalParams[0]->target, CParamEvent::kTargetInsert1);
    EXPECT_EQ(copy->horizontalParams[0]->index, 4);
    a->maximum = 50; // a range change on the strip's ball leaves the copy alone
    EXPECT_EQ(copy->horizontalParams[0]->maximum, 100.0f);
    delete copy;
}

TEST(Ball, RateExponentStaysInTheSelectorRange)
{
    // The fraction is cut, not rounded (3.7 gives 3), and the result is held within 0 to 5 at both
    // ends.
    struct Case {
        float rate;
        int exponent;
    } cases[] = {{0, 0}, {0.9f, 0}, {1, 1}, {3.7f, 3}, {5, 5}, {6, 5}, {1e9f, 5}, {-1, 0}, {-1e9f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(BallRateExponent(c.rate), c.exponent) << c.rate;
    // NaN compares false with both limits and has no defined conversion to int, so it needs an
    // answer of its own.
    EXPECT_EQ(BallRateExponent(std::nanf("")), 0);
}

TEST(Preset, NewPreset)
{
    CPreset preset;
    for (CPattern* p : preset.patterns) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->stepCount, 16);
        EXPECT_TRUE(p->notes.empty());
    }
    EXPECT_EQ(preset.pluginImage, nullptr);
    EXPECT_EQ(preset.insertImages[0], nullptr);
    EXPECT_EQ(preset.insertImages[1], nullptr);
    EXPECT_EQ(preset.keyboardPosition, 214);
    EXPECT_EQ(preset.level, 0.0f);
    EXPECT_EQ(preset.loopMode, 0.0f);
    EXPECT_EQ(preset.mixParams.size(), 24u);
    EXPECT_EQ(preset.midiParams.size(), 4u);
    // Fixes a place in the list as well as its size, for code that reaches these parameters by
    // index.
    EXPECT_STREQ(preset.mixParams[16]->name, "Send1 Level");
    EXPECT_TRUE(preset.balls.empty());
    EXPECT_TRUE(preset.pluginParams.empty());
}

TEST(Preset, HoldsCopiesOfTheStrip)
{
    CInstrument strip;
    strip.patterns[2]->AddNote(1, 1, 60, 100);
    CPreset preset;
    // A new preset already has a pattern in each slot, so the old one is freed before its pointer
    // is overwritten.
    delete preset.patterns[2];
    preset.patterns[2] = new CPattern(*strip.patterns[2]);
    preset.balls.push_back(CBall::CopyFrom(*strip.balls[0]));
    strip.patterns[2]->notes[0]->key = 61;
    strip.patterns[2]->AddNote(0, 1, 62, 100);
    EXPECT_EQ(preset.patterns[2]->notes.size(), 1u);
    EXPECT_EQ(preset.patterns[2]->notes[0]->key, 60);
    EXPECT_NE(preset.balls[0], strip.balls[0]);
}

TEST(MidiNoteOn, Stores)
{
    // Three different values, so that arguments stored in the wrong member would show.
    CMidiNoteOn n(2.5f, 60, 99);
    EXPECT_EQ(n.time, 2.5f);
    EXPECT_EQ(n.key, 60);
    EXPECT_EQ(n.velocity, 99);
}
