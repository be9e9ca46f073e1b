/*
 * Checks how a parameter record is set up, renamed, cleared and copied, and which of its event
 * lists survive each of these. A new record draws its colour from the host random source, so tests
 * that care about the colour install FixedRandom and steer it through gNextRandom. That source is
 * global: each test that installs it sets it back to null, so that later tests do not get a fixed
 * colour. Points and undo records are made with new and handed to the record's lists.
 */
#include "host/engine/ParamEvent.h"

#include <gtest/gtest.h>

#include <string>

#include "common/BoundedText.h"
#include "host/engine/HostTime.h"

namespace {

int gNextRandom = 0;
int FixedRandom()
{
    return gNextRandom;
}

void AddPoints(CSwapList<CEventPoint>& list, std::initializer_list<float> times)
{
    // The value is ten times the time, so later checks can tell the two apart: 1.5 carries 15.
    for (float t : times)
        list.PushBack(new CEventPoint(t, t * 10.0f));
}

} // namespace

TEST(ParamEvent, FreshRecord)
{
    for (int r : {0, 511, 512, 32767}) {
        gNextRandom = r;
        SetHostRandomSource(FixedRandom);
        CParamEvent p;
        // The draw picks one of 64 light greys, the same number in all three channels: 0 and 511
        // give 128, 512 gives 129 and 32767 gives 63 + 128 = 191.
        uint32_t c = (uint32_t)(r / 512 + 128);
        EXPECT_EQ(p.colour, (c << 16) + (c << 8) + c) << r;
        SetHostRandomSource(nullptr);
    }
    // Made with the default random source, so its colour is unknown and only the range of each
    // channel is checked further down.
    CParamEvent p;
    EXPECT_EQ(p.index, -1);
    EXPECT_EQ(p.minimum, 0.0f);
    EXPECT_EQ(p.maximum, 1.0f);
    EXPECT_EQ(p.steps, 0.0f);
    EXPECT_EQ(p.kind, 0);
    EXPECT_EQ(p.target, 0);
    EXPECT_STREQ(p.name, "");
    EXPECT_STREQ(p.label, "");
    EXPECT_STREQ(p.display, "");
    EXPECT_TRUE(p.songEvents.empty());
    for (int k = 0; k < kPatternCount; ++k)
        EXPECT_TRUE(p.patternEvents[k].empty());
    for (int shift : {0, 8, 16}) {
        uint32_t channel = (p.colour >> shift) & 0xFF;
        EXPECT_GE(channel, 128u);
        EXPECT_LE(channel, 191u);
    }
    EXPECT_EQ(p.colour >> 24, 0u);
}

TEST(ParamEvent, RangesAndKinds)
{
    struct Case {
        CParamEvent* p;
        const char* name;
        float minimum, maximum, steps;
        int kind;
    } cases[] = {
        {CParamEvent::InitRange("Tempo", 10, 240), "Tempo", 10, 240, 0, 0},
        {CParamEvent::InitRangeStep("Insert1-On", 0, 1, 2), "Insert1-On", 0, 1, 2, 0},
        {CParamEvent::InitRangeKind("MasterLevel", 0, 127, 0, 6), "MasterLevel", 0, 127, 0, 6},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.p->name, c.name);
        EXPECT_EQ(c.p->minimum, c.minimum);
        EXPECT_EQ(c.p->maximum, c.maximum);
        EXPECT_EQ(c.p->steps, c.steps);
        EXPECT_EQ(c.p->kind, c.kind);
        EXPECT_EQ(c.p->index, -1);
        // The Init functions return a new record that the caller has to delete.
        delete c.p;
    }
    // A name that is too long is cut to 255 characters instead of being refused.
    CParamEvent* longName = CParamEvent::InitRange(std::string(400, 'n').c_str(), 0, 1);
    EXPECT_EQ(std::string(longName->name), std::string(255, 'n'));
    delete longName;
}

TEST(ParamEvent, SetRangeDropsAutomationAndSetInfoKeepsIt)
{
    gNextRandom = 0;
    SetHostRandomSource(FixedRandom);
    CParamEvent p;
    p.index = 5;
    p.target = 2;
    AddPoints(p.songEvents, {1, 2});
    AddPoints(p.patternEvents[3], {0.5f});
    p.songUndo.push_back(new CEventUndo(CEventPoint(1, 1), CEventUndo::kRemoved, 0));
    p.patternRedo[3].push_back(new CEventUndo(CEventPoint(1, 1), CEventUndo::kAdded, 0));
    p.songRecorded.push_back(new CEventPoint(3, 3));
    uint32_t colour = p.colour;

    // SetInfo changes only the description; index, colour and automation stay with the record.
    p.SetInfo("Cutoff", -1, 1, 0);
    EXPECT_STREQ(p.name, "Cutoff");
    EXPECT_EQ(p.minimum, -1.0f);
    EXPECT_EQ(p.index, 5);
    EXPECT_EQ(p.colour, colour);
    EXPECT_EQ(p.songEvents.size(), 2u);

    // The draw has to differ from the 0 used at construction. SetRangeKind takes a new colour, and
    // with the same draw it would be equal to the old one, 128 per channel instead of 191, and the
    // EXPECT_NE would fail.
    gNextRandom = 32767;
    p.SetRangeKind("Q", 0, 1, 0, CParamEvent::kQ);
    EXPECT_EQ(p.index, -1);
    EXPECT_EQ(p.target, 0);
    EXPECT_EQ(p.kind, CParamEvent::kQ);
    EXPECT_NE(p.colour, colour);
    EXPECT_TRUE(p.songEvents.empty());
    EXPECT_TRUE(p.patternEvents[3].empty());
    EXPECT_TRUE(p.songUndo.empty());
    EXPECT_TRUE(p.patternRedo[3].empty());
    EXPECT_TRUE(p.songRecorded.empty());
    SetHostRandomSource(nullptr);
}

TEST(ParamEvent, ClearEventsKeepsPatternRecordings)
{
    CParamEvent p;
    AddPoints(p.patternEvents[2], {1});
    p.patternRecorded[2].push_back(new CEventPoint(4, 1));
    p.recordedUntil = 4.0f;
    // Removes the points in the pattern lists but leaves those still waiting in patternRecorded.
    p.ClearEvents();
    EXPECT_TRUE(p.patternEvents[2].empty());
    ASSERT_EQ(p.patternRecorded[2].size(), 1u);
    EXPECT_EQ(p.patternRecorded[2][0]->time, 4.0f);
}

TEST(ParamEvent, CopyIsDeepAndHasNoHistory)
{
    CParamEvent source;
    CopyText(source.name, "Res");
    CopyText(source.label, "%");
    source.index = 7;
    source.target = 3;
    source.minimum = 0.25f;
    source.touched = 1;
    AddPoints(source.songEvents, {0, 1.5f, 4});
    AddPoints(source.patternEvents[15], {2});
    source.songUndo.push_back(new CEventUndo(CEventPoint(1, 1), CEventUndo::kAdded, 3));
    source.songRecorded.push_back(new CEventPoint(9, 9));
    source.songCursor = 2;

    CParamEvent* copy = CParamEvent::CopyFrom(source);
    EXPECT_STREQ(copy->name, "Res");
    EXPECT_STREQ(copy->label, "%");
    EXPECT_EQ(copy->index, 7);
    EXPECT_EQ(copy->target, 3);
    EXPECT_EQ(copy->minimum, 0.25f);
    EXPECT_EQ(copy->colour, source.colour);
    // State of the moment is not copied: touched and songCursor start at 0 although the source has
    // 1 and 2. Undo history and recorded points are left out as well.
    EXPECT_EQ(copy->touched, 0);
    EXPECT_EQ(copy->songCursor, 0);
    ASSERT_EQ(copy->songEvents.size(), 3u);
    ASSERT_EQ(copy->patternEvents[15].size(), 1u);
    EXPECT_TRUE(copy->songUndo.empty());
    EXPECT_TRUE(copy->songRecorded.empty());
    for (size_t i = 0; i < 3; ++i) {
        // Different addresses with equal contents: the copy has points of its own, so changing or
        // deleting it can't reach the source.
        EXPECT_NE(copy->songEvents[i], source.songEvents[i]);
        EXPECT_EQ(copy->songEvents[i]->time, source.songEvents[i]->time);
        EXPECT_EQ(copy->songEvents[i]->value, source.songEvents[i]->value);
    }
    copy->songEvents[1]->value = -1.0f;
    EXPECT_EQ(source.songEvents[1]->value, 15.0f);
    delete copy;
    EXPECT_EQ(source.songEvents.size(), 3u);
}

TEST(ParamEvent, UndoRecordsOwnCopiesAndShareTheirGroup)
{
    CParamEvent p;
    AddPoints(p.songEvents, {1, 2});
    // One action: its records share the group number, the size of the stack when it began.
    int group = (int)p.songUndo.size();
    // The group has to be read before the first push; taken inside the loop it would be 0 for the
    // first record and 1 for the second, and the two would no longer count as one action.
    for (CEventPoint* e : p.songEvents)
        p.songUndo.push_back(new CEventUndo(*e, CEventUndo::kRemoved, group));
    // The list is emptied before the checks, so the undo records must hold copies: the second one
    // still reads time 2 and value 20.
    p.songEvents.Clear();
    ASSERT_EQ(p.songUndo.size(), 2u);
    EXPECT_EQ(p.songUndo[0]->group, 0);
    EXPECT_EQ(p.songUndo[1]->group, 0);
    EXPECT_EQ(p.songUndo[1]->point->time, 2.0f);
    EXPECT_EQ(p.songUndo[1]->point->value, 20.0f);
    EXPECT_EQ(p.songUndo[0]->kind, 0);
}

// The midi flag selects the table, so number 0 is "Level" in one and "Pitch Bend" in the other.
// Numbers outside a table, such as 40 or -1, give an empty name and the plain 0 to 1 range, yet
// the index is still stored as given. On/off entries have 2 steps, continuous ones 0.
TEST(ParamEvent, MixAndMidiTables)
{
    struct Case {
        int n;
        bool midi;
        const char* name;
        float minimum, maximum, steps;
        int kind;
    } cases[] = {
        {0, false, "Level", 0, 127, 0, 6},        {1, false, "Pan", -1, 1, 0, 0},
        {2, false, "Mute", 0, 1, 2, 0},           {6, false, "LP Gain", -1, 1, 0, 4},
        {10, false, "HP Freq", 0, 1, 0, 3},       {22, false, "Send4 Level", 0, 127, 0, 6},
        {23, false, "Synchro", 0, 1, 2, 0},       {25, false, "CrossfadeB", 0, 1, 2, 0},
        {0, true, "Pitch Bend", 0, 127, 0, 0},    {3, true, "ProgramChange", 0, 127, 0, 7},
        {40, false, "", 0, 1, 0, 0},              {-1, true, "", 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        CParamEvent p;
        p.InitMixParam(c.n, c.midi);
        EXPECT_STREQ(p.name, c.name) << c.n;
        EXPECT_EQ(p.minimum, c.minimum) << c.n;
        EXPECT_EQ(p.maximum, c.maximum) << c.n;
        EXPECT_EQ(p.steps, c.steps) << c.n;
        EXPECT_EQ(p.kind, c.kind) << c.n;
        EXPECT_EQ(p.index, c.n);
    }
}
