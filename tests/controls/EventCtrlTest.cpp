// The parameter-event editor on the stand-in platform: binding per mode, resolution, readouts,
// the pencil, ruler, selection, move, clipboard, smooth and delete commands with their undo and
// redo, and the faults the editor must not have.
#include "host/controls/EventCtrl.h"
#include "host/controls/null/EventCtrlNull.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/Plugin.h"
#include "host/engine/RecordMerge.h"
#include "host/model/Instrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<float, float>>;

Points Snapshot(const CSwapList<CEventPoint>& list)
{
    Points out;
    for (const CEventPoint* p : list.Items())
        out.emplace_back(p->time, p->value);
    return out;
}

void Fill(CSwapList<CEventPoint>& list, const Points& points)
{
    for (const auto& p : points)
        list.PushBack(new CEventPoint(p.first, p.second));
}

class EventEditor : public ::testing::Test {
  protected:
    // A grid of 16 steps of 24 pixels, 160 pixels high: step t at X(t), fraction f at Y(f).
    void SetUp() override
    {
        SetAudio(&audio);
        audio.CreateMasterParams();
        GetEventNullPlatform() = EventNullPlatform();
        SetSavedMouseSpeed(10);
        editor = new CEventCtrl(nullptr, nullptr, nullptr, 0, 0, 404, 197);
        editor->patternMode = 1;
        strip.selectedPattern = 2;
        editor->SetInstrument(&strip);
    }
    void TearDown() override
    {
        delete editor;
        SetAudio(nullptr);
        FreeAllRetired();
    }
    static int X(float t) { return 10 + (int)std::lround(t * 24.0f); }
    static int Y(float f) { return 35 + (int)std::lround((1.0f - f) * 160.0f); }
    CParamEvent* Param(int n) { return strip.mixParams[(size_t)n]; }
    CSwapList<CEventPoint>& List(int n) { return Param(n)->patternEvents[2]; }
    void Choose(int mix)
    {
        strip.eventEditorMixParam = mix;
        editor->RefreshTrack();
    }
    void Click(int x, int y, int button = 0)
    {
        editor->OnMouseDown(x, y, (uint8_t)button);
        editor->OnMouseUp(x, y, (uint8_t)button);
    }
    void Drag(int x0, int y0, int x1, int y1, int button = 0)
    {
        editor->OnMouseDown(x0, y0, (uint8_t)button);
        editor->OnMouseMove(x1, y1);
        editor->OnMouseUp(x1, y1, (uint8_t)button);
    }
    void UseRuler() { CEventCtrl::OnToolSwitch(editor->rulerSwitch); }
    const EventMenuState& Menu() { return GetEventNullPlatform().menu; }

    CAudio audio;
    CInstrument strip;
    CEventCtrl* editor = nullptr;
};

TEST_F(EventEditor, SetTrackChoosesListsByMode)
{
    // A fresh strip per pattern shows Level, the selected pattern's lists.
    EXPECT_EQ(strip.eventEditorMixParam, 0);
    EXPECT_EQ(editor->events, &Param(0)->patternEvents[2]);
    EXPECT_EQ(editor->undoStack, &Param(0)->patternUndo[2]);
    EXPECT_EQ(editor->redoStack, &Param(0)->patternRedo[2]);
    EXPECT_STREQ(editor->paramButton->caption, "Level");

    CPlugin& plug = *strip.plugin;
    plug.params.PushBack(CParamEvent::InitRange("Cutoff", 0.0f, 1.0f));
    const size_t kMidi = strip.midiParams.size(), kMix = strip.mixParams.size();
    struct Case {
        const char* what;
        int mode; // 0 song, 1 pattern, 2 master
        int shown, midi, mix, songMix;
        const char* caption;
        const CSwapList<CEventPoint>* list;
        size_t second;
    } cases[] = {
        {"pattern, plug-in parameter", 1, 0, -1, 3, -1, "Cutoff", &plug.params[0]->patternEvents[2], kMidi + kMix},
        {"pattern, MIDI parameter", 1, -1, 1, 3, -1, strip.midiParams[1]->name, &strip.midiParams[1]->patternEvents[2], kMix + 1},
        {"pattern, mix parameter", 1, -1, -1, 6, -1, "LP Gain", &Param(6)->patternEvents[2], kMidi + 1},
        {"song, plug-in parameter", 0, 0, -1, -1, -1, "Cutoff", &plug.params[0]->songEvents, kMix},
        {"song, mix parameter", 0, 0, -1, -1, 1, "Pan", &Param(1)->songEvents, 1},
        {"master", 2, -1, -1, -1, -1, "Tempo", &audio.masterParams[0]->songEvents, 0},
    };
    for (const Case& c : cases) {
        plug.shownParam = c.shown;
        strip.eventEditorMidiParam = c.midi;
        strip.eventEditorMixParam = c.mix;
        strip.eventEditorSongMixParam = c.songMix;
        editor->patternMode = c.mode == 1;
        editor->masterMode = c.mode == 2;
        editor->SetInstrument(&strip);
        EXPECT_STREQ(editor->paramButton->caption, c.caption) << c.what;
        EXPECT_EQ(editor->events, c.list) << c.what;
        EXPECT_EQ(editor->secondList.size() + editor->thirdList.size(), c.mode == 2 ? 0u : c.second) << c.what;
    }
    // The first entry of the master menu is Tempo.
    GetEventNullPlatform().menuAnswer = [](const std::vector<EventMenuEntry>& m) { return m.at(0).id; };
    audio.eventEditorMasterParam = 2;
    editor->RefreshTrack();
    CEventCtrl::ShowParameterMenu(editor->paramButton);
    EXPECT_EQ(audio.eventEditorMasterParam, 0);
    EXPECT_STREQ(editor->paramButton->caption, "Tempo");
    editor->masterMode = 0;
    editor->SetInstrument(nullptr);
}

TEST_F(EventEditor, UnbindingLeavesNothingOfTheStrip)
{
    Fill(List(0), {{1, 64}, {2, 100}});
    editor->SelectAll();
    editor->Copy();
    editor->SetInstrument(nullptr);
    EXPECT_EQ(editor->events, nullptr);
    EXPECT_EQ(editor->undoStack, nullptr);
    EXPECT_EQ(editor->plugin, nullptr);
    EXPECT_TRUE(editor->paramList.empty() && editor->secondList.empty() && editor->thirdList.empty());
    EXPECT_EQ(editor->selFirst, -1);
    // Every command and press finds nothing to do.
    for (int id = kCmdEventUndo; id <= kCmdEventSelectAll; ++id)
        editor->RunCommand(id);
    editor->RunCommand(kCmdEventDeleteAll);
    Click(X(1), Y(0.5f));
    EXPECT_EQ(List(0).size(), 2u);
}

// The transport started or stopped, or a commit changed the lists under the editor: a selection
// past the end goes, the edit menu follows what the list holds; unbound, nothing is read.
TEST_F(EventEditor, ListsChangedUnderTheEditor)
{
    Choose(1);
    editor->ListsChanged();
    EXPECT_EQ(Menu().deleteParam, 0);
    Fill(List(1), {{1, 0.1f}, {2, 0.2f}, {3, 0.3f}});
    editor->ListsChanged();
    EXPECT_EQ(Menu().deleteParam, 1);
    EXPECT_EQ(Menu().selectAll, 1);
    editor->SelectAll();
    EXPECT_EQ(Menu().cut, 1);
    List(1).Erase(2);
    editor->ListsChanged();
    EXPECT_EQ(editor->selFirst, -1);
    EXPECT_EQ(Menu().cut, 0);
    EXPECT_EQ(Menu().deleteParam, 1);
    List(1).Clear();
    editor->ListsChanged();
    EXPECT_EQ(Menu().deleteParam, 0);
    editor->SetInstrument(nullptr);
    editor->selFirst = 0;
    editor->selLast = 5;
    editor->ListsChanged();
    EXPECT_EQ(editor->selFirst, -1);
    EXPECT_EQ(Menu().cut, 0);
}

TEST_F(EventEditor, ResolutionAndReadouts)
{
    EXPECT_EQ(editor->resolution, 24.0f);
    editor->stepOn = 1.0f;
    CEventCtrl::OnStepSwitch(editor->stepSwitch);
    EXPECT_EQ(editor->resolution, 1.0f);
    editor->stepOn = 0.0f;
    audio.timebase = 192;
    CEventCtrl::OnStepSwitch(editor->stepSwitch);
    EXPECT_EQ(editor->resolution, 48.0f);
    audio.timebase = 96;
    editor->UpdateResolution();

    std::string a, b;
    editor->ValueTipLines(X(17.5f), Y(0.5f), a, b);
    EXPECT_EQ(a, "Bar:Step-Tick:  2:02-12");
    struct Case {
        int mix;
        float fraction;
        const char* text;
    } cases[] = {
        {4, 0.5f, "Frequency: 200Hz"}, {7, 0.5f, "Frequency: 1000Hz"}, {10, 0.0f, "Frequency: 2000Hz"},
        {6, 1.0f, "Gain: 20.00dB"},    {5, 0.5f, "Q: 0.50"},           {1, 0.75f, "Value: 0.50"},
        {2, 1.0f, "Value: 1.00"},
    };
    for (const Case& c : cases) {
        Choose(c.mix);
        editor->ValueTipLines(X(3), Y(c.fraction), a, b);
        EXPECT_EQ(b, c.text) << c.mix;
    }
    Choose(0);
    editor->ValueTipLines(X(3), Y(1.0f), a, b);
    EXPECT_EQ(b.rfind("Level: ", 0), 0u) << b;
    editor->SetInstrument(nullptr);
    editor->ValueTipLines(X(3), Y(1.0f), a, b);
    EXPECT_TRUE(b.empty());
}

// The program readout names only programs the plug-in has: others are not asked for.
TEST_F(EventEditor, ProgramReadoutAsksOnlyForThePluginsPrograms)
{
    static std::vector<int> asked;
    asked.clear();
    AEffect fx{};
    fx.numPrograms = 8;
    fx.dispatcher = [](AEffect*, VstInt32 op, VstInt32 index, VstIntPtr, void* ptr, float) -> VstIntPtr {
        if (op != effGetProgramNameIndexed)
            return 0;
        asked.push_back(index);
        std::snprintf((char*)ptr, 24, "Prog%i", index);
        return 1;
    };
    CPlugin& plug = *strip.plugin;
    plug.effect = &fx;
    strip.eventEditorMidiParam = 3;
    editor->SetInstrument(&strip);
    bool outside = false;
    for (float f : {0.0f, 0.03f, 0.05f, 0.5f, 1.0f}) {
        std::string a, b;
        editor->ValueTipLines(X(3), Y(f), a, b);
        int program = -1;
        ASSERT_EQ(std::sscanf(b.c_str(), "Preset: %i", &program), 1) << b;
        if (program < 8) {
            EXPECT_EQ(b, "Preset: " + std::to_string(program) + "  Prog" + std::to_string(program));
        } else {
            outside = true;
            EXPECT_EQ(b, "Preset: " + std::to_string(program) + "  ");
        }
    }
    EXPECT_TRUE(outside);
    for (int i : asked)
        EXPECT_LT(i, 8);
    editor->SetInstrument(nullptr);
    plug.effect = nullptr;
}

TEST_F(EventEditor, PencilClickReplacesAndUndoRestores)
{
    Choose(1); // Pan, -1..1
    Fill(List(1), {{1, 0.0f}, {3, -1.0f}, {3, 0.5f}, {4, 1.0f}});
    Points before = Snapshot(List(1));
    Click(X(3), Y(0.75f));
    EXPECT_EQ(Snapshot(List(1)), (Points{{1, 0.0f}, {3, 0.5f}, {4, 1.0f}}));
    EXPECT_EQ(Menu().undo, 1);
    editor->Undo();
    EXPECT_EQ(Snapshot(List(1)), before);
    EXPECT_EQ(Menu().redo, 1);
    editor->Redo();
    EXPECT_EQ(Snapshot(List(1)), (Points{{1, 0.0f}, {3, 0.5f}, {4, 1.0f}}));

    // A stroke over three steps is one group: one Undo takes all of it back.
    List(1).Clear();
    editor->OnMouseDown(X(2), Y(0.0f), 0);
    editor->OnMouseMove(X(3), Y(0.5f));
    editor->OnMouseMove(X(4), Y(1.0f));
    editor->OnMouseUp(X(4), Y(1.0f), 0);
    EXPECT_GT(List(1).size(), 3u);
    for (size_t i = 1; i < List(1).size(); ++i)
        EXPECT_LE(List(1)[i - 1]->time, List(1)[i]->time);
    editor->Undo();
    EXPECT_TRUE(List(1).empty());
}

TEST_F(EventEditor, RulerLines)
{
    // STEP on: steps 3..5 are replaced up to the end of step 5 by one event per step.
    Choose(1);
    Fill(List(1), {{2, 0.3f}, {3, 0.1f}, {5.5f, 0.2f}, {5 + 23.0f / 24, 0.4f}, {6, 0.9f}});
    UseRuler();
    editor->stepOn = 1.0f;
    CEventCtrl::OnStepSwitch(editor->stepSwitch);
    Drag(X(3), Y(0.0f), X(5), Y(1.0f));
    EXPECT_EQ(Snapshot(List(1)), (Points{{2, 0.3f}, {3, -1.0f}, {4, 0.0f}, {5, 1.0f}, {6, 0.9f}}));

    // Drawn leftwards, the line still covers its later step whole: the list stays sorted.
    List(1).Clear();
    Fill(List(1), {{2.25f, 0.5f}, {4.5f, 0.5f}});
    Drag(X(4), Y(0.5f), X(2.5f), Y(0.5f));
    EXPECT_EQ(Snapshot(List(1)), (Points{{2, 0.0f}}));

    // A two-position parameter drawn bottom to top at 24 units per step: two events.
    editor->stepOn = 0.0f;
    CEventCtrl::OnStepSwitch(editor->stepSwitch);
    Choose(2); // Mute, 0..1, 2 steps
    Drag(X(0), Y(0.0f), X(1), Y(1.0f));
    Points got = Snapshot(List(2));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (std::pair<float, float>{0.0f, 0.0f}));
    EXPECT_EQ(got[1].second, 1.0f);
    // The first unit whose fraction reaches 1 / 1.98.
    EXPECT_EQ(got[1].first, std::ceil(24.0f / 1.98f) / 24.0f);
}

TEST_F(EventEditor, MoveUndoRedo)
{
    Choose(1);
    Fill(List(1), {{1, 0.0f}, {2, 0.5f}, {3, 0.25f}, {4, 1.0f}, {5, -0.5f}});
    Points before = Snapshot(List(1));
    // Select events at steps 1 and 2 with the right button.
    Drag(X(1), Y(0.5f), X(2), Y(0.5f), 1);
    EXPECT_EQ(editor->selFirst, 0);
    EXPECT_EQ(editor->selLast, 1);
    EXPECT_EQ(Menu().cut, 1);
    // Drag the selection two steps to the right.
    Drag(X(1.5f), Y(0.5f), X(3.5f), Y(0.5f));
    Points moved{{3, 0.0f}, {4, 0.5f}, {4, 1.0f}, {5, -0.5f}};
    EXPECT_EQ(Snapshot(List(1)), moved);
    EXPECT_EQ(editor->selFirst, 0);
    EXPECT_EQ(editor->selLast, 1);
    editor->Undo();
    EXPECT_EQ(Snapshot(List(1)), before);
    editor->Redo();
    EXPECT_EQ(Snapshot(List(1)), moved);
    // A left press outside the selection only drops it.
    Drag(X(3), Y(0.5f), X(3), Y(0.5f), 1);
    ASSERT_GE(editor->selFirst, 0);
    Click(X(8), Y(0.5f));
    EXPECT_EQ(editor->selFirst, -1);
    EXPECT_EQ(Snapshot(List(1)), moved);
}

TEST_F(EventEditor, ClipboardSmoothAndDeletes)
{
    Choose(1);
    // Undo on an empty list does nothing and leaves Redo greyed.
    editor->Undo();
    EXPECT_EQ(Menu().redo, 0);
    Fill(List(1), {{1, 0.0f}, {2, 0.5f}});
    editor->SelectAll();
    editor->Copy();
    editor->Paste();
    EXPECT_EQ(editor->pasteArmed, 1);
    EXPECT_EQ(Menu().paste, 1);
    Click(X(6), Y(0.5f));  // value 0 at step 6
    Click(X(10), Y(0.5f)); // a second copy
    EXPECT_EQ(Snapshot(List(1)), (Points{{1, 0.0f}, {2, 0.5f}, {6, 0.0f}, {7, 0.5f}, {10, 0.0f}, {11, 0.5f}}));
    editor->OnKeyDown(27);
    EXPECT_EQ(editor->pasteArmed, 0);
    Click(X(12), Y(0.5f)); // an ordinary pencil click again
    EXPECT_EQ(List(1).size(), 7u);
    editor->Undo();
    editor->Undo();
    editor->Undo();
    EXPECT_EQ(Snapshot(List(1)), (Points{{1, 0.0f}, {2, 0.5f}}));

    // Smooth: one event per unit easing toward the next value; the last selected stays.
    List(1).Clear();
    Fill(List(1), {{1, 0.0f}, {1 + 4.0f / 24, 1.0f}});
    editor->SelectAll();
    editor->Smooth();
    Points s = Snapshot(List(1));
    ASSERT_EQ(s.size(), 5u);
    EXPECT_FLOAT_EQ(s[0].second, 0.2f);
    EXPECT_FLOAT_EQ(s[1].second, 0.36f);
    EXPECT_EQ(s[4], (std::pair<float, float>{1 + 4.0f / 24, 1.0f}));
    // A span that starts inside the unit of the event before it: the unit's start would lie
    // before that event, so it gets no new event and the list stays in time order.
    List(1).Clear();
    const float unit = 1.0f / 24;
    Fill(List(1), {{1 + 0.1f * unit, 0.0f}, {1 + 0.2f * unit, 0.5f}, {1 + 3.5f * unit, 1.0f}});
    editor->selFirst = 1;
    editor->selLast = 2;
    editor->Smooth();
    s = Snapshot(List(1));
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0], (std::pair<float, float>{1 + 0.1f * unit, 0.0f}));
    EXPECT_FLOAT_EQ(s[1].first, 1 + unit);
    EXPECT_FLOAT_EQ(s[1].second, 0.68f); // the skipped unit's step still counts
    EXPECT_FLOAT_EQ(s[2].first, 1 + 2 * unit);
    EXPECT_EQ(s[3], (std::pair<float, float>{1 + 3.5f * unit, 1.0f}));
    editor->Undo();
    EXPECT_EQ(Snapshot(List(1)), (Points{{1 + 0.1f * unit, 0.0f}, {1 + 0.2f * unit, 0.5f}, {1 + 3.5f * unit, 1.0f}}));

    // Within one unit: no new events, the ones before the last go.
    List(1).Clear();
    Fill(List(1), {{2, 0.0f}, {2.01f, 0.3f}, {2.02f, 0.6f}});
    editor->SelectAll();
    editor->Smooth();
    EXPECT_EQ(Snapshot(List(1)), (Points{{2.02f, 0.6f}}));

    // Cut, delete, delete all of the parameter.
    Fill(List(1), {{3, 0.1f}, {4, 0.2f}});
    editor->SelectAll();
    editor->Cut();
    EXPECT_TRUE(List(1).empty());
    EXPECT_EQ(editor->clipboard.size(), 3u);
    editor->Undo();
    EXPECT_EQ(List(1).size(), 3u);
    editor->SelectAll();
    editor->DeleteSelection();
    EXPECT_TRUE(List(1).empty());
    editor->Undo();
    editor->DeleteParameterEvents();
    EXPECT_TRUE(List(1).empty());
    EXPECT_EQ(Menu().deleteParam, 0);
    editor->Undo();
    EXPECT_EQ(List(1).size(), 3u);
}

TEST_F(EventEditor, MendedFaults)
{
    Choose(1);
    // A new edit empties the redo list: Redo can no longer replay into a changed list.
    Click(X(1), Y(0.5f));
    editor->Undo();
    EXPECT_EQ(Menu().redo, 1);
    Click(X(2), Y(0.5f));
    EXPECT_TRUE(editor->redoStack->empty());
    EXPECT_EQ(Menu().redo, 0);

    // A recording commit is a new group too: it empties the redo list.
    editor->Undo();
    ASSERT_FALSE(editor->redoStack->empty());
    std::vector<CEventPoint*> recorded{new CEventPoint(9.0f, 0.0f)};
    MergeRecordedPoints(List(1), *editor->undoStack, *editor->redoStack, recorded, 9.0f, 10.0f);
    EXPECT_TRUE(editor->redoStack->empty());

    // Delete-all groups by the undo list's size: one Undo takes back only the deletion.
    CPlugin& plug = *strip.plugin;
    plug.params.PushBack(CParamEvent::InitRange("Cutoff", 0.0f, 1.0f));
    plug.shownParam = 0;
    editor->SetInstrument(&strip);
    CParamEvent* cutoff = plug.params[0];
    Fill(cutoff->patternEvents[2], {{0, 0.1f}});
    Click(X(5), Y(0.5f)); // group 0: 1 record added
    Click(X(6), Y(0.5f)); // group 1
    ASSERT_EQ(cutoff->patternEvents[2].size(), 3u);
    editor->DeleteAllParameterEvents();
    EXPECT_TRUE(cutoff->patternEvents[2].empty());
    editor->Undo();
    EXPECT_EQ(cutoff->patternEvents[2].size(), 3u);
    plug.shownParam = -1;
    editor->SetInstrument(&strip);

    // A selection left pointing past a list that shrank is dropped before any use.
    Choose(1);
    List(1).Clear();
    Fill(List(1), {{1, 0.1f}, {2, 0.2f}, {3, 0.3f}});
    editor->SelectAll();
    List(1).Erase(2); // the recording commit or a pattern reset shrinks the list
    for (int id : {kCmdEventCopy, kCmdEventCut, kCmdEventDelete, kCmdEventSmooth}) {
        editor->selFirst = 0;
        editor->selLast = 2;
        editor->RunCommand(id);
        EXPECT_EQ(List(1).size(), 2u) << id;
        EXPECT_EQ(editor->selFirst, -1) << id;
    }
    editor->selFirst = 2;
    editor->selLast = 0;
    editor->moving = 1;
    editor->OnMouseUp(X(5), Y(0.5f), 0);
    EXPECT_EQ(List(1).size(), 2u);
    EXPECT_EQ(Menu().cut, 0);

    // Pasted values stay inside the parameter's range.
    editor->SelectAll();
    editor->Copy();
    editor->Paste();
    Click(X(8), Y(1.0f) - 100); // far above the grid's top value
    for (const CEventPoint* p : List(1).Items())
        EXPECT_LE(p->value, 1.0f);
    editor->ResetSelection();

    // Undo after a paste that kept an event at its last time gives back exactly the old list.
    List(1).Clear();
    Fill(List(1), {{5, 0.9f}, {6, -0.9f}});
    Points before = Snapshot(List(1));
    editor->OnMouseDown(X(4), Y(0.5f), 0); // sets the group
    editor->OnMouseUp(X(4), Y(0.5f), 0);
    editor->Undo();
    before = Snapshot(List(1));
    editor->selFirst = 0;
    editor->selLast = 1;
    editor->Copy(); // clipboard: {5, 0.9}, {6, -0.9}
    editor->Paste();
    Click(X(4), Y(0.5f)); // pastes at 4 and 5; the event at 5 stays
    EXPECT_EQ(List(1).size(), 4u);
    editor->ResetSelection();
    editor->Undo();
    EXPECT_EQ(Snapshot(List(1)), before);

    // A one-position parameter has nothing to quantise by (no division by zero).
    Param(3)->steps = 1.0f;
    Choose(3);
    Click(X(1), Y(0.5f));
    ASSERT_EQ(List(3).size(), 1u);
    EXPECT_TRUE(std::isfinite(List(3)[0]->value));

    // An empty list is drawn without reading before its start.
    Choose(4);
    EventPicture pic;
    editor->BuildPicture(0, 16, pic);
    EXPECT_TRUE(pic.curves.size() >= 1u || List(4).empty());
}

TEST_F(EventEditor, ShiftSlowsTheMouseUntilAnyKeyGoesUp)
{
    editor->OnKeyDown(16);
    EXPECT_EQ(GetEventNullPlatform().mouseSpeed, 1);
    editor->OnKeyUp(65);
    EXPECT_EQ(GetEventNullPlatform().mouseSpeed, 10);
    // Deactivation and exit restore it too; without a slowed mouse nothing is set.
    editor->OnKeyDown(16);
    GetEventNullPlatform().mouseSpeed = -1;
    delete editor;
    editor = nullptr;
    EXPECT_EQ(GetEventNullPlatform().mouseSpeed, 10);
    editor = new CEventCtrl(nullptr, nullptr, nullptr, 0, 0, 404, 197);
    GetEventNullPlatform().mouseSpeed = -1;
    editor->RestoreMouseSpeed();
    EXPECT_EQ(GetEventNullPlatform().mouseSpeed, -1);
}

TEST_F(EventEditor, PictureAndMenus)
{
    Choose(0);
    Fill(List(0), {{-1.0f + 1, 127.0f}, {3, 0.0f}});
    Fill(strip.midiParams[0]->patternEvents[2], {{2, 0.0f}});
    editor->firstStep = 2;
    EventPicture pic;
    editor->BuildPicture(2, 18, pic);
    // A curve whose first event lies before the view starts at the left edge; it ends at the right.
    const EventPolyline* white = nullptr;
    for (const EventPolyline& c : pic.curves)
        if (c.colour == 0xFFFFFF)
            white = &c;
    ASSERT_NE(white, nullptr);
    EXPECT_LT(white->points.front().x, pic.left);
    EXPECT_EQ(white->points.front().y, 0);
    EXPECT_EQ(white->points.back().x, pic.right);
    EXPECT_EQ(white->points.back().y, pic.bottom);
    bool dotted = false;
    for (const EventPolyline& c : pic.curves)
        dotted = dotted || c.dotted;
    EXPECT_TRUE(dotted); // the MIDI parameter's events as a background curve
    // At 3 pixels per step: bar lines only, labels every fourth bar.
    editor->pixelsPerStep = 3;
    editor->BuildPicture(0, 128, pic);
    for (const EventLine& l : pic.grid)
        if (l.x1 == l.x2)
            EXPECT_EQ(l.colour, 0x4040A0u);
    EXPECT_EQ(pic.barLabels.size(), 3u); // steps 0, 64 and 128

    // The pattern menu: three columns; an insert without effect is greyed; Synchro is not offered.
    std::vector<EventMenuEntry> menu = editor->ParameterMenu();
    int columns = 0;
    bool synchro = false;
    for (const EventMenuEntry& e : menu) {
        columns += e.breakColumn;
        synchro = synchro || e.text == "Synchro";
        if (e.text.rfind("Insert1 ON", 0) == 0)
            EXPECT_TRUE(e.greyed);
    }
    EXPECT_EQ(columns, 2);
    EXPECT_FALSE(synchro);
    GetEventNullPlatform().menuAnswer = [](const std::vector<EventMenuEntry>& m) {
        for (const EventMenuEntry& e : m)
            if (e.text == "Pan")
                return e.id;
        return 0;
    };
    CEventCtrl::ShowParameterMenu(editor->paramButton);
    EXPECT_EQ(strip.eventEditorMixParam, 1);
    EXPECT_STREQ(editor->paramButton->caption, "Pan");
    // A dismissed menu changes nothing.
    GetEventNullPlatform().menuAnswer = nullptr;
    CEventCtrl::ShowParameterMenu(editor->paramButton);
    EXPECT_EQ(strip.eventEditorMixParam, 1);

    // Removing a plug-in parameter keeps the shown one shown.
    strip.plugin->params.PushBack(CParamEvent::InitRange("A", 0.0f, 1.0f));
    strip.plugin->params.PushBack(CParamEvent::InitRange("B", 0.0f, 1.0f));
    strip.plugin->shownParam = 1;
    editor->RefreshTrack();
    EXPECT_STREQ(editor->paramButton->caption, "B");
    GetEventNullPlatform().menuAnswer = [](const std::vector<EventMenuEntry>& m) {
        for (const EventMenuEntry& e : m)
            for (const EventMenuEntry& sub : e.sub)
                if (sub.text == "A")
                    return sub.id;
        return 0;
    };
    CEventCtrl::ShowParameterMenu(editor->paramButton);
    ASSERT_EQ(strip.plugin->params.size(), 1u);
    EXPECT_EQ(strip.plugin->shownParam, 0);
    EXPECT_STREQ(editor->paramButton->caption, "B");
    GetEventNullPlatform().menuAnswer = nullptr;
}

} // namespace
