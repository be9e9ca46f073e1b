// Mix, MIDI and master automation: playback from the render, recording from the controls and
// the commit into the event lists.
#include "MixerFixture.h"

#include <cmath>
#include <limits>

#include "host/controls/FaderCtrl.h"
#include "host/controls/KnobCtrl.h"
#include "host/controls/SwitchCtrl.h"

namespace {

constexpr int kSettle = 40;

void SetPoints(CSwapList<CEventPoint>& list, std::initializer_list<std::pair<float, float>> points)
{
    std::vector<CEventPoint*> v;
    for (auto [t, x] : points)
        v.push_back(new CEventPoint(t, x));
    list.Assign(v);
}

std::vector<float> Times(const CSwapList<CEventPoint>& list)
{
    std::vector<float> t;
    for (const CEventPoint* p : list.Items())
        t.push_back(p->time);
    return t;
}

} // namespace

class AutomationFixture : public MixerFixture {
  protected:
    // Play position in steps: songStep plus the phase of the current step (1000 samples a step).
    void At(float steps)
    {
        audio.songStep = (int32_t)steps;
        audio.samplesToNextStep = (int32_t)(1000.0f * (1.0f - (steps - (float)(int32_t)steps)));
    }
};

TEST_F(AutomationFixture, PatternAutomationOfLevelPanAndMutePlaysBack)
{
    CInstrument* s = AddStrip();
    FakeOf(s).level = {0.25f, 0.25f};
    SetPoints(s->mixParams[0]->patternEvents[0], {{2, 100}, {4, 40}});
    SetPoints(s->mixParams[1]->patternEvents[0], {{0, -1}, {3, 0.5f}});
    SetPoints(s->mixParams[2]->patternEvents[0], {{0, 0}, {5, 1}});
    audio.playing = 1.0f;
    // The pattern starts: the first points apply at once, whatever their time.
    std::vector<float> levels, pans, mutes;
    for (int block = 0; block < 28; ++block) { // 7 steps of 1000 samples
        Render();
        levels.push_back(s->level);
        pans.push_back(s->pan);
        mutes.push_back(s->mute);
    }
    EXPECT_EQ(levels.front(), 100.0f);
    EXPECT_EQ(pans.front(), -1.0f);
    // Each later point applies in the block in which the strip's position passes its time.
    auto firstBlock = [](const std::vector<float>& v, float x) {
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == x)
                return (int)i;
        return -1;
    };
    int stepOf = 4; // blocks per step
    EXPECT_NEAR(firstBlock(levels, 40.0f) / stepOf, 4, 1);
    EXPECT_NEAR(firstBlock(pans, 0.5f) / stepOf, 3, 1);
    EXPECT_NEAR(firstBlock(mutes, 1.0f) / stepOf, 5, 1);
    EXPECT_GT(firstBlock(levels, 40.0f), firstBlock(pans, 0.5f));
    // The muted strip fades out.
    Render(4);
    EXPECT_LT(std::fabs(L(0)), 1e-4f);

    // A touched parameter is left alone until the next commit.
    s->levelFader->SetValue(true, false, 90.0f);
    EXPECT_EQ(s->mixParams[0]->touched, 1);
    Render();
    EXPECT_EQ(s->level, 90.0f);
    s->PrepareEvents();
    EXPECT_EQ(s->mixParams[0]->touched, 0);
    Render();
    EXPECT_NE(s->level, 90.0f); // the cursor starts again: the pattern's values return
}

TEST_F(AutomationFixture, MidiParametersAndPluginParametersPlayBack)
{
    CInstrument* s = AddStrip();
    SetPoints(s->midiParams[0]->patternEvents[0], {{0, 64.7f}});
    SetPoints(s->midiParams[3]->patternEvents[0], {{0, 300}}); // clamped to 127
    CParamEvent* learned = CParamEvent::InitRange("P3", 0, 1);
    learned->index = 3;
    SetPoints(learned->patternEvents[0], {{0, 0.25f}});
    CParamEvent* outside = CParamEvent::InitRange("P99", 0, 1);
    outside->index = 99; // beyond the plug-in's parameters: never sent
    SetPoints(outside->patternEvents[0], {{0, 0.5f}});
    s->plugin->params.PushBack(learned);
    s->plugin->params.PushBack(outside);
    FakeOf(s).effect.numPrograms = 128;
    audio.playing = 1.0f;
    Render(2);
    MixFake& f = FakeOf(s);
    ASSERT_EQ(f.sets.size(), 1u);
    EXPECT_EQ(f.sets[0], std::make_pair(3, 0.25f));
    ASSERT_GE(f.blocks.size(), 1u);
    const auto& b = f.blocks[0]; // queued in block 1, delivered with block 2
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].status, 0xE0);
    EXPECT_EQ(b[0].data2, 64);
    EXPECT_EQ(b[1].status, 0xC0);
    EXPECT_EQ(b[1].data1, 127);
}

TEST_F(AutomationFixture, RecordedProgramChangesPlayBackOnlyWithinThePluginsPrograms)
{
    CInstrument* s = AddStrip();
    MixFake& f = FakeOf(s);
    f.effect.numPrograms = 8;
    // Recorded from a keyboard: 7 is the plug-in's last program, 8 and 100 it does not have.
    SetPoints(s->midiParams[3]->patternEvents[0], {{0, 100}, {1, 7}, {2, 8}});
    audio.playing = 1.0f;
    Render(16);
    std::vector<int> sent;
    for (const auto& block : f.blocks)
        for (const auto& e : block)
            if (e.status == 0xC0)
                sent.push_back(e.data1);
    EXPECT_EQ(sent, std::vector<int>{7});
}

TEST_F(AutomationFixture, SongAutomationOfMixAndMasterParameters)
{
    CInstrument* s = AddStrip();
    FakeOf(s).level = {0.1f, 0.1f};
    audio.songMode = 1.0f;
    audio.playing = 1.0f;
    SetPoints(s->mixParams[0]->songEvents, {{8, 127}, {12, 30}});
    SetPoints(audio.masterParams[0]->songEvents, {{0, 120}, {16, 140}});
    SetPoints(audio.masterParams[1]->songEvents, {{0, 64}});
    SetPoints(audio.masterParams[2]->songEvents, {{0, 0}, {4, 1}});
    audio.SeekAllEvents(0.0f);
    Render();
    // At position 0 every first point applies, even the one at step 8.
    EXPECT_EQ(s->level, 127.0f);
    EXPECT_EQ(audio.tempo, 120.0f);
    EXPECT_EQ(audio.masterLevel, 64.0f);
    EXPECT_EQ(audio.masterInsertOn[0], 0.0f);
    int32_t changed = -1, count = 0;
    while (audio.changedMasterParams.Pop(changed))
        ++count;
    EXPECT_EQ(count, 3);

    float before = 0.0f;
    for (int block = 0; block < 80 && audio.tempo == 120.0f; ++block) {
        before = audio.GetStepPhase();
        Render();
    }
    EXPECT_EQ(audio.tempo, 140.0f);
    // It changed in the block in which the position reached 16.
    EXPECT_LT(before, 16.0f);
    EXPECT_GE(audio.GetStepPhase(), 16.0f - 1e-3f);
    EXPECT_EQ(audio.masterInsertOn[0], 1.0f);
    EXPECT_EQ(s->level, 30.0f);
    // The master gain glides to entry 64 of the send gain table.
    Render(kSettle);
    EXPECT_NEAR(audio.masterGain, audio.sendGainTable[64], 1e-5f);

    // A seek between two points re-applies the earlier one.
    audio.SeekAllEvents(10.0f);
    audio.songStep = 10;
    Render();
    EXPECT_EQ(s->level, 127.0f);
}

TEST_F(AutomationFixture, MasterAutomationNeedsAStripThatRenders)
{
    audio.songMode = 1.0f;
    audio.playing = 1.0f;
    SetPoints(audio.masterParams[0]->songEvents, {{0, 90}});
    Render();
    EXPECT_EQ(audio.tempo, 120.0f); // no strip: nothing replays it
    CInstrument* s = AddStrip(2, false);
    Render();
    EXPECT_EQ(audio.tempo, 120.0f); // a strip without processReplacing neither
    s->plugin->effect->flags |= effFlagsCanReplacing;
    Render();
    EXPECT_EQ(audio.tempo, 90.0f);
    // Values from outside are clamped to the tempo range.
    audio.SetMasterParam(0, 1000.0f);
    EXPECT_EQ(audio.tempo, 240.0f);
    audio.SetMasterParam(1, std::numeric_limits<float>::infinity());
    EXPECT_EQ(audio.masterLevel, 127.0f);
}

TEST_F(AutomationFixture, RecordedMovesCommitWithOneUndoGroup)
{
    CInstrument* s = AddStrip();
    CParamEvent* level = s->mixParams[0];
    SetPoints(level->songEvents, {{3, 1}, {4.5f, 2}, {5.5f, 3}, {7, 4}});
    audio.recordAutomation = 1.0f;
    for (float t : {4.0f, 5.0f, 6.0f}) {
        At(t);
        s->levelFader->SetValue(true, false, t * 10.0f);
        s->levelFader->SetValue(true, false, t * 10.0f + 1.0f); // same position: dropped
    }
    // Playback leaves a touched parameter alone; the commit waits for the position to pass.
    At(3.5f);
    EXPECT_FALSE(s->BuildEventLists());
    EXPECT_EQ(level->songRecorded.size(), 3u);
    At(6.5f);
    EXPECT_TRUE(s->BuildEventLists());
    EXPECT_EQ(Times(level->songEvents), (std::vector<float>{3, 4, 5, 6, 7}));
    EXPECT_EQ(level->songEvents[1]->value, 40.0f);
    ASSERT_EQ(level->songUndo.size(), 5u);
    std::vector<std::pair<int, float>> undo;
    for (CEventUndo* u : level->songUndo) {
        EXPECT_EQ(u->group, 0);
        undo.push_back({u->kind, u->point->time});
    }
    EXPECT_EQ(undo, (std::vector<std::pair<int, float>>{{0, 4.5f}, {0, 5.5f}, {1, 4}, {1, 5}, {1, 6}}));
    EXPECT_TRUE(level->songRecorded.empty());
    EXPECT_EQ(level->touched, 0);

    // Pan and mute callbacks record too; the pan's text shows two decimals.
    At(7.0f);
    s->panKnob->SetValue(true, false, -0.25f);
    EXPECT_STREQ(s->panKnob->valueText, "-0.25");
    s->muteSwitch->SetValue(true, false, 1.0f);
    At(8.0f);
    s->BuildEventLists();
    EXPECT_EQ(Times(s->mixParams[1]->songEvents), (std::vector<float>{7}));
    EXPECT_EQ(s->mixParams[2]->songEvents[0]->value, 1.0f);
    // With recording off a move only touches.
    audio.recordAutomation = 0.0f;
    s->levelFader->SetValue(true, false, 12.0f);
    EXPECT_EQ(level->touched, 1);
    At(9.0f);
    s->BuildEventLists();
    EXPECT_EQ(level->songEvents.size(), 5u);
}

TEST_F(AutomationFixture, MasterMovesRecordAndCommit)
{
    SetPoints(audio.masterParams[0]->songEvents, {{3, 100}, {4.5f, 110}, {5.5f, 115}, {7, 130}});
    audio.recordAutomation = 1.0f;
    for (float t : {4.0f, 5.0f, 6.0f}) {
        At(t);
        audio.RecordMasterParamEvent(0, 100.0f + t);
    }
    audio.RecordMasterParamEvent(7, 1.0f); // no such parameter
    EXPECT_EQ(audio.masterParams[0]->touched, 1);
    At(6.5f);
    audio.PrepareEvents();
    EXPECT_EQ(Times(audio.masterParams[0]->songEvents), (std::vector<float>{3, 4, 5, 6, 7}));
    EXPECT_EQ(audio.masterParams[0]->songUndo.size(), 5u);
    EXPECT_EQ(audio.masterParams[0]->touched, 0);
}

TEST_F(AutomationFixture, MidiPatternRecordingCommitsUpToItsEnd)
{
    CInstrument* s = AddStrip();
    CParamEvent* bend = s->midiParams[0];
    SetPoints(bend->patternEvents[2], {{0, 64}, {2, 70}, {9, 80}});
    for (float t : {1.0f, 3.0f})
        bend->patternRecorded[2].push_back(new CEventPoint(t, t));
    bend->recordedUntil = 4.0f;
    EXPECT_TRUE(s->BuildEventLists());
    EXPECT_EQ(Times(bend->patternEvents[2]), (std::vector<float>{0, 1, 3, 9}));
    EXPECT_EQ(bend->recordedUntil, 0.0f);
    EXPECT_TRUE(bend->patternRecorded[2].empty());
}

TEST_F(AutomationFixture, SetMixParamWritesItsFieldAndTouches)
{
    CInstrument* s = AddStrip();
    struct Row {
        int n;
        float value;
        float CInstrument::*field;
        int index;
    } rows[] = {
        {0, 50, &CInstrument::level, -1}, {1, -0.5f, &CInstrument::pan, -1},  {2, 1, &CInstrument::mute, -1},
        {3, 1, &CInstrument::eqOn, -1},   {23, 1, &CInstrument::synchro, -1},
    };
    for (const Row& r : rows) {
        s->touchedMixParams = 0;
        s->SetMixParam(r.n, r.value);
        EXPECT_EQ(s->*r.field, r.value);
        EXPECT_EQ(s->touchedMixParams.load(), 1u << r.n);
    }
    s->SetMixParam(13, 1);
    s->SetMixParam(18, 99);
    s->SetMixParam(21, 1);
    s->SetMixParam(10, 0.25f);
    EXPECT_EQ(s->insertOn[0], 1.0f);
    EXPECT_EQ(s->sendLevel[1], 99.0f);
    EXPECT_EQ(s->sendOn[3], 1.0f);
    EXPECT_EQ(s->eqFreq[2], 0.25f);
    // Parameter 24 writes nothing but is listed as touched.
    s->touchedMixParams = 0;
    s->SetMixParam(24, 1);
    EXPECT_EQ(s->crossfadeA, 0.0f);
    EXPECT_EQ(s->touchedMixParams.load(), 1u << 24);
    s->SetMixParam(-3, 1);
    s->SetMixParam(99, 1);
    EXPECT_EQ(s->touchedMixParams.load(), 1u << 24);
}

TEST_F(AutomationFixture, LongGesturesKeepEveryMoveAndShowWhileRecording)
{
    // 300 moves of one gesture between two commits: all of them are kept, and they are in the
    // recording buffer (which the event editor draws) before the commit.
    CInstrument* s = AddStrip();
    struct Row {
        const char* what;
        CParamEvent* param;
        std::function<void(float)> move;
    } rows[] = {
        {"strip level", s->mixParams[0], [&](float v) { s->levelFader->SetValue(true, false, v); }},
        {"master level", audio.masterParams[1], [&](float v) { audio.RecordMasterParamEvent(1, v); }},
    };
    audio.recordAutomation = 1.0f;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        audio.eventEditorRedraw.store(0);
        for (int i = 0; i < 300; ++i) {
            At(1.0f + 0.01f * (float)i);
            r.move((float)(i % 127));
        }
        EXPECT_EQ(r.param->songRecorded.size(), 300u);
        EXPECT_TRUE(r.param->SongRecordingPending());
        At(10.0f);
        audio.PrepareEvents();
        EXPECT_EQ(r.param->songEvents.size(), 300u);
        EXPECT_FALSE(r.param->SongRecordingPending());
    }
}
