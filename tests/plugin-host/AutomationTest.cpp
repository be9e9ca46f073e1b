/*
 * Checks how CPlugin plays, scales and commits parameter automation, with FakeEffect standing in
 * for the plug-in and logging each setParameter call. A test attaches a fake, fills CParamEvent
 * records through AddParam, drives the wrapper with a position and compares the log or the event
 * lists. Playback tests pass the position in directly. Commit tests need an Engine instead,
 * because BuildEventLists reads the song position from the global CAudio. Each test calls Detach
 * at its end, before the wrapper and the fake are destroyed.
 */
#include "FakeEffect.h"

#include "host/engine/Audio.h"
#include "host/engine/RecordMerge.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Gives every point the value time / 100, so a sent value tells which point it came from: 0.04 can
// only be the point at 4. The record stays in p.params and the tests never delete it, so use the
// returned pointer only while p is alive.
CParamEvent* AddParam(CPlugin& p, int index, std::initializer_list<float> times)
{
    CParamEvent* r = new CParamEvent;
    r->index = index;
    for (float t : times)
        r->songEvents.PushBack(new CEventPoint(t, t / 100.0f));
    p.params.PushBack(r);
    return r;
}

std::vector<float> Times(const CSwapList<CEventPoint>& list)
{
    std::vector<float> out;
    for (CEventPoint* e : list.Items())
        out.push_back(e->time);
    return out;
}

// Keeps the order of the calls but drops the parameter index, so it suits tests with a single
// record.
std::vector<float> SentValues(const FakeEffect& f)
{
    std::vector<float> out;
    for (auto& s : f.sets)
        out.push_back(s.second);
    return out;
}

// An engine whose play position is step + 0.5 (48000 Hz, 120 bpm, 4 steps per beat).
struct Engine {
    CAudio* audio = new CAudio;
    Engine()
    {
        SetAudio(audio);
        audio->sampleRate = 48000;
        // At 120 bpm and 4 steps per beat a step lasts 48000 * 60 / 120 / 4 = 6000 samples. With
        // 3000 left, the position is halfway through the step, which gives the 0.5.
        audio->samplesToNextStep = 3000;
    }
    // Tests declare the Engine first, so it is destroyed last and the CAudio outlives the wrapper
    // that uses it.
    ~Engine() { delete audio; }
    void At(int step) { audio->songStep = step; }
};

} // namespace

TEST(AutomationPlayback, CursorTable)
{
    struct Case {
        std::initializer_list<float> events;
        float position;
        std::vector<float> sent;
    } cases[] = {
        {{0, 4, 8}, 2, {0.0f}},          // the first point at once, then wait for 4
        {{4, 8}, 1, {0.04f}},            // the first point at once even ahead of the position
        {{4, 8}, 8, {0.04f, 0.08f}},     // everything due
        {{}, 3, {}},                     // nothing to play
    };
    for (const Case& c : cases) {
        FakeEffect f(1, 4);
        // A new wrapper per case means the playback cursor left by one row cannot affect the next.
        CPlugin p;
        Attach(p, f);
        AddParam(p, 1, c.events);
        p.PlayEvents(c.position);
        EXPECT_EQ(SentValues(f), c.sent) << c.position;
        Detach(p);
    }
}

TEST(AutomationPlayback, PlaysOnAndSeeks)
{
    FakeEffect f(1, 4);
    CPlugin p;
    Attach(p, f);
    CParamEvent* r = AddParam(p, 2, {0, 4, 8});
    p.PlayEvents(2);
    p.PlayEvents(3.9f);
    // The call at 3.9 adds nothing: the point at 0 is not repeated and the one at 4 is not yet
    // due.
    EXPECT_EQ(SentValues(f), (std::vector<float>{0.0f}));
    p.PlayEvents(8);
    EXPECT_EQ(SentValues(f), (std::vector<float>{0.0f, 0.04f, 0.08f}));
    f.sets.clear();
    // A non-zero pattern cursor shows that a seek resets it along with the song cursor.
    r->patternCursor = 3;
    p.SeekEvents(5);
    EXPECT_EQ(r->patternCursor, 0);
    // After a seek to 5 the first value sent is that of the last point at or before it, time 4, so
    // the parameter takes the value it should have there. The point at 8 still waits.
    p.PlayEvents(5);
    EXPECT_EQ(SentValues(f), (std::vector<float>{0.04f}));
    // A touched or recording parameter is left alone.
    f.sets.clear();
    p.SeekEvents(0);
    r->touched = 1;
    p.PlayEvents(9);
    // Touched is cleared first, so the second PlayEvents is held back by the recorded move alone.
    r->touched = 0;
    RecordAutomationMove(r, -1, 0, 1, 1);
    p.PlayEvents(9);
    EXPECT_TRUE(f.sets.empty());
    Detach(p);
}

TEST(AutomationPlayback, ValuesGoToTheRecordsOwnIndices)
{
    FakeEffect f(1, 8);
    CPlugin p;
    Attach(p, f);
    // Index 7 is added before 3 so that neither list position nor sorted order could pass for the
    // record's own index.
    AddParam(p, 7, {0});
    AddParam(p, 3, {0});
    p.PlayEvents(0);
    ASSERT_EQ(f.sets.size(), 2u);
    EXPECT_EQ(f.sets[0].first, 7);
    EXPECT_EQ(f.sets[1].first, 3);
    Detach(p);
}

TEST(AutomationPlayback, SetParameterScaled)
{
    FakeEffect f(1, 8);
    CPlugin p;
    p.SetParameterScaled(1, 0.5f); // no plug-in: nothing
    Attach(p, f);
    CParamEvent* r = AddParam(p, 4, {});
    r->minimum = 0.2f;
    r->maximum = 0.6f;
    // The record maps 0..1 onto its own range: 0.2 + 0.5 * (0.6 - 0.2) = 0.4. Index 5 has no
    // record, so its 0.5 goes out unscaled.
    p.SetParameterScaled(4, 0.5f);
    p.SetParameterScaled(5, 0.5f);
    p.SetParameterScaled(-1, 0.5f);
    p.SetParameterScaled(8, 0.5f); // beyond the plug-in's parameters, as a file may name
    ASSERT_EQ(f.sets.size(), 2u);
    EXPECT_FLOAT_EQ(f.sets[0].second, 0.4f);
    EXPECT_EQ(f.sets[1], (std::pair<int, float>{5, 0.5f}));
    Detach(p);
}

TEST(AutomationCommit, SongRecordingReplacesItsRangeInOneUndoGroup)
{
    Engine e;
    FakeEffect f(1, 4);
    CPlugin p;
    Attach(p, f);
    CParamEvent* r = AddParam(p, 0, {3, 4.5f, 5.5f, 7});
    // An older undo entry in group 0 makes the commit open group 1; the loop below starts at 1 to
    // skip this entry.
    r->songUndo.push_back(new CEventUndo(CEventPoint(1, 1), CEventUndo::kAdded, 0));
    for (float t : {4.0f, 5.0f, 6.0f})
        r->songRecorded.push_back(new CEventPoint(t, t));
    r->touched = 1;
    e.At(6); // 6.5
    // The replaced range runs from the first recorded point, 4, to the position 6.5. The old
    // points at 4.5 and 5.5 go, while 3 and 7 lie outside and stay.
    EXPECT_TRUE(p.BuildEventLists());
    EXPECT_EQ(Times(r->songEvents), (std::vector<float>{3, 4, 5, 6, 7}));
    EXPECT_TRUE(r->songRecorded.empty());
    EXPECT_EQ(r->touched, 0);
    // One older entry, two removals and three additions. Removals (kind 0) come before additions
    // (kind 1).
    ASSERT_EQ(r->songUndo.size(), 6u);
    std::vector<std::pair<int, float>> undo;
    for (size_t i = 1; i < r->songUndo.size(); ++i) {
        EXPECT_EQ(r->songUndo[i]->group, 1);
        undo.push_back({r->songUndo[i]->kind, r->songUndo[i]->point->time});
    }
    EXPECT_EQ(undo, (std::vector<std::pair<int, float>>{{0, 4.5f}, {0, 5.5f}, {1, 4}, {1, 5}, {1, 6}}));
    Detach(p);
}

TEST(AutomationCommit, LaterRecordingsWaitAndShortPatternRecordingsAreDropped)
{
    Engine e;
    FakeEffect f(1, 4);
    CPlugin p;
    Attach(p, f);
    CParamEvent* r = AddParam(p, 0, {1, 9});
    r->songRecorded.push_back(new CEventPoint(8, 0.5f));
    e.At(7); // 7.5: the recording starts later
    EXPECT_FALSE(p.BuildEventLists());
    EXPECT_EQ(r->songRecorded.size(), 1u);
    e.At(9); // 9.5: merged now, the point at 9 is replaced
    EXPECT_TRUE(p.BuildEventLists());
    EXPECT_EQ(Times(r->songEvents), (std::vector<float>{1, 8}));

    // Pattern 2: points at 1 and 2 merge up to recordedUntil; pattern 3's single point is dropped.
    r->patternEvents[2].PushBack(new CEventPoint(1.5f, 0));
    r->patternEvents[2].PushBack(new CEventPoint(2, 0));
    r->patternRecorded[2].push_back(new CEventPoint(1, 1));
    r->patternRecorded[2].push_back(new CEventPoint(2, 1));
    r->patternRecorded[3].push_back(new CEventPoint(2, 1));
    r->recordedUntil = 2;
    // The end of the range is exclusive for old points: 1.5 is removed, but the old point at 2
    // survives beside the recorded one, hence 1, 2, 2. One removal and two additions make the
    // three undo entries.
    EXPECT_TRUE(p.BuildEventLists());
    EXPECT_EQ(Times(r->patternEvents[2]), (std::vector<float>{1, 2, 2}));
    EXPECT_EQ(r->patternUndo[2].size(), 3u);
    EXPECT_TRUE(r->patternEvents[3].empty());
    EXPECT_TRUE(r->patternRecorded[3].empty());
    EXPECT_EQ(r->recordedUntil, 0.0f);
    Detach(p);
}

TEST(AutomationPlayback, OnlyTheirOwnIndicesAndFiniteValuesReachThePlugIn)
{
    // Song automation, the ball's wrapper call and scaled values: indices past the plug-in's
    // count and non-finite values never reach setParameter.
    const float nan = std::nanf(""), inf = INFINITY;
    struct Case {
        int index;
        float value;
        bool sent;
    } cases[] = {{3, 0.5f, true}, {4, 0.5f, false}, {-1, 0.5f, false}, {1000, 0.5f, false},
                 {2, nan, false}, {2, inf, false},  {2, -inf, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        FakeEffect f(1, 4);
        CPlugin p;
        Attach(p, f);
        CParamEvent* r = AddParam(p, c.index, {});
        r->songEvents.PushBack(new CEventPoint(0, c.value));
        p.PlayEvents(1);
        p.SetParameterChecked(c.index, c.value);
        // An input of 0 scales to the minimum, so the case's value arrives by this path too: 0.5
        // stays 0.5, and a NaN or infinite minimum gives a non-finite result.
        r->minimum = c.value;
        p.SetParameterScaled(c.index, 0.0f);
        // One call for each of the three paths, or none from any of them.
        EXPECT_EQ(f.sets.size(), c.sent ? 3u : 0u);
        Detach(p);
    }
}

TEST(AutomationPlayback, ProgramsOutsideThePlugInsCountAreIgnored)
{
    struct Case {
        int program;
        bool sent;
    } cases[] = {{0, true}, {2, true}, {3, false}, {127, false}, {-1, false}};
    for (const Case& c : cases) {
        FakeEffect f(3, 4);
        CPlugin p;
        Attach(p, f);
        p.SetProgram(c.program);
        // The fake ignores programs outside its range by itself, so its current program would not
        // show a stray call. The dispatcher log does.
        EXPECT_EQ(f.Count(effSetProgram), c.sent ? 1 : 0) << c.program;
        Detach(p);
    }
}
