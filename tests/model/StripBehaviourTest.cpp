// The strip's behaviour: pattern selection and modes, solo and crossfade, rename, presets (store,
// recall, the main window's selection and menu, the trigger note), ball mapping, the names of
// insert assignments and the strip menu's commands. Natively (the Windows build runs the strip
// menu in a window, tests/mixer/win).
#ifndef _WIN32
#include "DocumentFixture.h"
#include "DraggingEditor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "host/controls/FaderCtrl.h"
#include "host/controls/KeyboardExCtrl.h"
#include "host/controls/KnobCtrl.h"
#include "host/controls/NoteEditor.h"
#include "host/controls/EventEdit.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/null/NullPlatform.h"
#include "host/engine/Audio.h"
#include "host/engine/Plugin.h"
#include "host/engine/TextUtil.h"
#include "host/model/Presets.h"

using namespace docfix;

namespace {

constexpr const char* kSynth = "C:\\fake\\synth.dll";
constexpr const char* kEffect = "C:\\fake\\fx.dll";

struct RecordingShell : QuietShell {
    int playlistLength = -1;
    int recalled = 0;
    void SetPlaylistLength(int steps) override { playlistLength = steps; }
    void PresetRecalled(CInstrument*) override { ++recalled; }
    // The piano roll: absent unless a test gives it; shown on which strip.
    bool pianoRoll = false;
    bool pianoRollActive = true;
    CInstrument* pianoRollStrip = nullptr;
    bool ShowPianoRoll(CInstrument* s, bool on) override
    {
        if (pianoRoll)
            pianoRollStrip = on ? s : nullptr;
        return pianoRoll;
    }
    bool PianoRollActive() override { return pianoRollActive; }
};

class StripBehaviour : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ResetNullPlatform();
        SetHostGuiThread();
        SetAudio(&audio);
    }
    void TearDown() override
    {
        for (CInstrument* s : owned) {
            if (s->plugin)
                FreeStrip(s);
            else
                delete s; // removed from the song
        }
        FreeAllRetired();
        SetAudio(nullptr);
    }
    // A strip in the console; loaded strips play the fake synth.
    CInstrument* AddStrip(bool loaded = true, int presets = 0)
    {
        CInstrument* s = new CInstrument(presets);
        owned.push_back(s);
        audio.instruments.push_back(s);
        if (loaded) {
            CopyText(s->plugin->path, kSynth);
            EXPECT_TRUE(s->plugin->Load(s->plugin->path, kPluginKindInstrument));
        }
        return s;
    }
    static float Param(CPlugin* p, int index) { return p->effect->getParameter(p->effect, index); }

    RecordingShell shell;
    FakeLibraries libs;
    CAudio audio;
    std::vector<CInstrument*> owned;
};

TEST_F(StripBehaviour, SelectPatternStoppedRunningAndQueuedAgain)
{
    CInstrument* s = AddStrip(false);
    // Stopped: playing and selected follow, nothing queued, no restart.
    s->SelectPattern(5);
    EXPECT_EQ(s->playingPattern, 5);
    EXPECT_EQ(s->selectedPattern, 5);
    EXPECT_EQ(s->queuedPattern, -1);
    EXPECT_EQ(s->restartStep, -1);

    // Running, the strip playing pattern 2: 5 is queued; 5 again plays it from the next beat.
    s->SelectPattern(2);
    audio.playing = 1.0f;
    s->currentStep = 3;
    s->SelectPattern(5);
    EXPECT_EQ(s->playingPattern, 2);
    EXPECT_EQ(s->selectedPattern, 5);
    EXPECT_EQ(s->queuedPattern, 5);
    EXPECT_EQ(s->restartStep, -1);
    s->SelectPattern(5);
    EXPECT_EQ(s->playingPattern, 5);
    EXPECT_EQ(s->queuedPattern, -1);
    EXPECT_EQ(s->restartStep, 0);
    // Queued while the selection moved elsewhere: chosen again, it plays at once and stays queued.
    s->restartStep = -1;
    s->queuedPattern = 9;
    s->selectedPattern = 7;
    s->SelectPattern(9);
    EXPECT_EQ(s->playingPattern, 9);
    EXPECT_EQ(s->queuedPattern, 9);
    EXPECT_EQ(s->restartStep, 0);
    EXPECT_EQ(s->selectedPattern, 9);

    // Numbers from outside 0..15 change nothing.
    s->SelectPattern(16);
    s->SelectPattern(-1);
    EXPECT_EQ(s->selectedPattern, 9);
}

TEST_F(StripBehaviour, PatternModes)
{
    CInstrument* s = AddStrip(false);
    struct {
        int mode;
        float loop, chain, random;
    } cases[] = {{0, 1, 0, 0}, {1, 0, 1, 0}, {2, 0, 0, 1}, {3, 0, 0, 0}, {-1, 0, 0, 0}};
    for (auto& c : cases) {
        s->SetPatternMode(c.mode);
        EXPECT_EQ(s->loopMode, c.loop) << c.mode;
        EXPECT_EQ(s->chainMode, c.chain) << c.mode;
        EXPECT_EQ(s->randomMode, c.random) << c.mode;
    }
    // Keep: the mode's own value stays as its switch left it (off here), the others clear.
    s->loopMode = s->chainMode = 1.0f;
    s->randomMode = 0.0f;
    s->KeepPatternMode(2);
    EXPECT_FALSE(s->HasPatternMode());
}

TEST_F(StripBehaviour, SoloExclusiveAndCumulative)
{
    CInstrument* a = AddStrip(false);
    CInstrument* b = AddStrip(false);
    CInstrument* c = AddStrip(false);
    auto flags = [&] {
        std::string out;
        for (CInstrument* s : {a, b, c})
            out += std::to_string((int)s->solo) + std::to_string((int)s->mutedBySolo) + " ";
        return out;
    };
    // Exclusive: A, then B; A's solo goes off and A is muted by solo; B off clears everything.
    a->solo = 1.0f;
    CInstrument::OnSoloButton(a->soloSwitch);
    EXPECT_EQ(flags(), "10 01 01 ");
    b->solo = 1.0f;
    CInstrument::OnSoloButton(b->soloSwitch);
    EXPECT_EQ(flags(), "01 10 01 ");
    b->solo = 0.0f;
    CInstrument::OnSoloButton(b->soloSwitch);
    EXPECT_EQ(flags(), "00 00 00 ");

    // Cumulative: A and B both play, C is muted; A off leaves B soloed and C muted.
    GetNullPlatform().settings["Settings/SoloCumulMode"] = 1;
    a->solo = 1.0f;
    CInstrument::OnSoloButton(a->soloSwitch);
    b->solo = 1.0f;
    CInstrument::OnSoloButton(b->soloSwitch);
    EXPECT_EQ(flags(), "10 10 01 ");
    a->solo = 0.0f;
    CInstrument::OnSoloButton(a->soloSwitch);
    EXPECT_EQ(flags(), "01 10 01 ");
}

TEST_F(StripBehaviour, CrossfadeSidesExcludeEachOther)
{
    CInstrument* s = AddStrip(false);
    s->crossfadeB = 1.0f;
    s->crossfadeA = 1.0f;
    CInstrument::OnCrossfadeButton(s->crossfadeASwitch);
    EXPECT_EQ(s->crossfadeA, 1.0f);
    EXPECT_EQ(s->crossfadeB, 0.0f);
    s->crossfadeB = 1.0f;
    CInstrument::OnCrossfadeButton(s->crossfadeBSwitch);
    EXPECT_EQ(s->crossfadeA, 0.0f);
    EXPECT_EQ(s->crossfadeB, 1.0f);
    s->crossfadeB = 0.0f; // switched off: both stay off
    CInstrument::OnCrossfadeButton(s->crossfadeBSwitch);
    EXPECT_EQ(s->crossfadeA + s->crossfadeB, 0.0f);
}

TEST_F(StripBehaviour, KeyboardKeysAndRangeLearn)
{
    CInstrument* s = AddStrip(true);
    auto statuses = [&] {
        s->SendGuiNotes(); // what the next block does first
        std::vector<std::pair<int, int>> out;
        for (const VstMidiEvent& e : s->plugin->liveEvents)
            out.push_back({(uint8_t)e.midiData[0], e.midiData[1]});
        s->plugin->liveEvents.clear();
        return out;
    };
    // Learning the lower limit: the clicked key becomes it and is not played.
    s->keyRangeLearn = 0;
    CInstrument::OnKeyboardNote(s->keyboard, 48, 0);
    EXPECT_EQ(s->midiKeyFrom, 48);
    EXPECT_EQ(s->keyboard->rangeLow, 48);
    EXPECT_EQ(s->keyRangeLearn, -1);
    s->keyRangeLearn = 1;
    CInstrument::OnKeyboardNote(s->keyboard, 84, 0);
    EXPECT_EQ(s->midiKeyTo, 84);
    EXPECT_TRUE(statuses().empty());
    // Played keys reach the plug-in with the next block; with the arpeggiator on, only the held
    // keys change.
    CInstrument::OnKeyboardNote(s->keyboard, 60, 0);
    CInstrument::OnKeyboardNote(s->keyboard, 60, 1);
    EXPECT_EQ(statuses(), (std::vector<std::pair<int, int>>{{0x90, 60}, {0x80, 60}}));
    s->arpOn = 1.0f;
    CInstrument::OnKeyboardNote(s->keyboard, 62, 0);
    EXPECT_TRUE(statuses().empty());
    s->heldKeys.ApplyRequests();
    ASSERT_EQ(s->heldKeys.Count(), 1);
    EXPECT_EQ(s->heldKeys.Keys()[0], 62);
}

TEST_F(StripBehaviour, PianoRollButtons)
{
    CInstrument* a = AddStrip(false);
    CInstrument* b = AddStrip(false);
    // Without the window a click changes no other strip.
    b->pianoRollWindowOn = 1.0f;
    a->pianoRollWindowOn = 1.0f;
    CInstrument::OnPianoRollButton(a->pianoRollSwitch);
    EXPECT_EQ(b->pianoRollWindowOn, 1.0f);
    b->pianoRollWindowOn = a->pianoRollWindowOn = 0.0f;

    shell.pianoRoll = true;
    a->pianoRollWindowOn = 1.0f;
    CInstrument::OnPianoRollButton(a->pianoRollSwitch);
    EXPECT_EQ(shell.pianoRollStrip, a);
    b->pianoRollWindowOn = 1.0f; // B's button: only one strip's is lit
    CInstrument::OnPianoRollButton(b->pianoRollSwitch);
    EXPECT_EQ(shell.pianoRollStrip, b);
    EXPECT_EQ(a->pianoRollWindowOn, 0.0f);
    // Switched off while the window is covered: the window comes back instead.
    shell.pianoRollActive = false;
    b->pianoRollWindowOn = 0.0f;
    CInstrument::OnPianoRollButton(b->pianoRollSwitch);
    EXPECT_EQ(b->pianoRollWindowOn, 1.0f);
    EXPECT_EQ(shell.pianoRollStrip, b);
    shell.pianoRollActive = true;
    b->pianoRollWindowOn = 0.0f;
    CInstrument::OnPianoRollButton(b->pianoRollSwitch);
    EXPECT_EQ(shell.pianoRollStrip, nullptr);
}

TEST_F(StripBehaviour, RenameCutsAtTheFieldsSizes)
{
    CInstrument* s = AddStrip(false);
    std::string longTitle(512, 'x');
    CInstrument::OnRename(s->titleButton, longTitle.c_str());
    EXPECT_EQ(std::strlen(s->title), sizeof s->title - 1);
    EXPECT_EQ(std::strlen(s->titleButton->valueText), sizeof s->titleButton->valueText - 1);
    CInstrument::OnRename(s->titleButton, "Lead");
    EXPECT_STREQ(s->title, "Lead");
    EXPECT_STREQ(s->titleButton->valueText, "Lead");
    EXPECT_STREQ(s->titleButton->caption, "Lead");
}

TEST_F(StripBehaviour, SongLengthGrowsToHoldTheLane)
{
    CInstrument* s = AddStrip(false);
    audio.songLength = 256;
    s->patterns[3]->stepCount = 32;
    s->playList.Assign({new CPlayListBlock(0, 0, 0), new CPlayListBlock(3, 240, 0)});
    s->UpdateSongLength();
    EXPECT_EQ(shell.playlistLength, 240 + 32 + 16);
    shell.playlistLength = -1;
    s->playList.Assign({new CPlayListBlock(3, 100, 0)});
    s->UpdateSongLength();
    EXPECT_EQ(shell.playlistLength, -1);
}

TEST_F(StripBehaviour, StoreAndRecallRoundTrip)
{
    CInstrument* s = AddStrip(true);
    CPreset stored, never;
    s->patterns[2]->AddNote(0.0f, 1.0f, 60, 100);
    s->selectedPattern = 2;
    s->level = 90.0f;
    s->arpOn = 1.0f;
    s->arpMode = 2.0f;
    s->plugin->SetParameter(0, 0.25f);
    s->StorePreset(&stored);
    ASSERT_NE(stored.pluginImage, nullptr);
    EXPECT_EQ(stored.arpStored, 1);

    // Edit the note, the level, the plug-in and the arpeggiator; recall restores them.
    s->patterns[2]->notes[0]->key = 72;
    s->patterns[2]->AddNote(2.0f, 1.0f, 64, 100);
    s->level = 10.0f;
    s->arpMode = 0.0f;
    s->selectedPattern = 0;
    s->plugin->SetParameter(0, 0.75f);
    EXPECT_EQ(stored.patterns[2]->notes.size(), 1u);
    EXPECT_EQ(stored.patterns[2]->notes[0]->key, 60);
    s->RecallPreset(&stored);
    ASSERT_EQ(s->patterns[2]->notes.size(), 1u);
    EXPECT_EQ(s->patterns[2]->notes[0]->key, 60);
    EXPECT_EQ(s->level, 90.0f);
    EXPECT_EQ(s->arpMode, 2.0f);
    EXPECT_EQ(s->selectedPattern, 2);
    EXPECT_EQ(s->queuedPattern, 2);
    EXPECT_FLOAT_EQ(Param(s->plugin, 0), 0.25f);

    // A preset read without arpeggiator values leaves the strip's alone.
    stored.arpStored = 0;
    stored.arpMode = 5.0f;
    s->arpMode = 1.0f;
    s->RecallPreset(&stored);
    EXPECT_EQ(s->arpMode, 1.0f);

    // A preset never stored changes nothing.
    s->level = 33.0f;
    s->RecallPreset(&never);
    EXPECT_EQ(s->level, 33.0f);
    EXPECT_EQ(s->patterns[2]->notes.size(), 1u);

    // A strip whose plug-in is not loaded only drops the preset's images.
    CInstrument* empty = AddStrip(false);
    empty->StorePreset(&stored);
    EXPECT_EQ(stored.pluginImage, nullptr);
    EXPECT_EQ(stored.pluginImageSize, 0);
}

TEST_F(StripBehaviour, RecallSendsTheHeldKeysAgain)
{
    CInstrument* s = AddStrip(true);
    CPreset p;
    s->heldKeys.Add(60);
    s->heldKeys.Add(64);
    s->heldKeys.Publish();
    s->StorePreset(&p);
    s->heldKeys.Clear();
    s->heldKeys.Add(48);
    s->heldKeys.Publish();
    s->plugin->liveEvents.clear();
    s->RecallPreset(&p);
    ASSERT_EQ(s->heldKeys.Count(), 2);
    std::vector<std::pair<int, int>> sent;
    for (const VstMidiEvent& e : s->plugin->liveEvents)
        sent.push_back({(uint8_t)e.midiData[0], e.midiData[1]});
    EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{0x80, 48}, {0x90, 60}, {0x90, 64}}));
}

TEST_F(StripBehaviour, PresetSelectionAddAndRemove)
{
    CInstrument* a = AddStrip(true);
    CInstrument* b = AddStrip(true);
    CPresetState state;
    std::vector<CInstrument*>& strips = audio.instruments;
    // Four presets; each holds its own level (the next change stores what the strips play).
    for (int n = 0; n < 4; ++n) {
        OnPresetMenu(state, strips, 1, -1);
        EXPECT_EQ(state.count, n + 1);
        EXPECT_EQ(state.selected, (float)n);
        EXPECT_EQ(state.previous, (float)n);
        a->level = b->level = 10.0f * (float)n;
    }
    ASSERT_EQ(a->presets.size(), 4u);
    // Selecting 1 stores the strips into 3 and recalls 1.
    a->level = 35.0f;
    state.selected = 1.0f;
    OnPresetSelect(state, strips);
    EXPECT_EQ(a->level, 10.0f);
    EXPECT_EQ(a->presets[3]->level, 35.0f);
    // Back to 3, then remove 3: three presets, preset 2 recalled.
    state.selected = 3.0f;
    OnPresetSelect(state, strips);
    EXPECT_EQ(a->level, 35.0f);
    OnPresetMenu(state, strips, 2, 3);
    EXPECT_EQ(state.count, 3);
    EXPECT_EQ(a->presets.size(), 3u);
    EXPECT_EQ(b->presets.size(), 3u);
    EXPECT_EQ(state.selected, 2.0f);
    EXPECT_EQ(state.previous, 2.0f);
    EXPECT_EQ(a->level, 20.0f);
    // Remove with no preset named changes nothing.
    OnPresetMenu(state, strips, 2, -1);
    EXPECT_EQ(state.count, 3);
    // Paste to preset 0: the strips' state is stored there, nothing they play changes.
    a->level = 77.0f;
    OnPresetMenu(state, strips, 3, 0);
    EXPECT_EQ(a->presets[0]->level, 77.0f);
    EXPECT_EQ(a->level, 77.0f);
    EXPECT_EQ(state.selected, 2.0f);
    // A click on the preset already shown stores and recalls nothing.
    int recalled = shell.recalled;
    OnPresetSelect(state, strips);
    EXPECT_EQ(shell.recalled, recalled);
    EXPECT_EQ(a->level, 77.0f);
}

TEST_F(StripBehaviour, PresetTriggerMenu)
{
    CPresetState state;
    std::vector<CInstrument*> none;
    OnPresetMenu(state, none, 4, -1, 5);
    EXPECT_EQ(state.midiChannel, 4); // item "3" (channel 3)
    OnPresetMenu(state, none, 4, -1, 0); // dismissed
    EXPECT_EQ(state.midiChannel, 4);
    OnPresetMenu(state, none, 6, -1, 0, "A#2");
    EXPECT_EQ(state.byProgramChange, 0);
    EXPECT_EQ(state.triggerNote, 46);
    OnPresetMenu(state, none, 5, -1);
    EXPECT_EQ(state.byProgramChange, 1);
}

TEST_F(StripBehaviour, TriggerNoteNames)
{
    struct {
        const char* text;
        int note; // -1: refused, the note stays
    } cases[] = {{"C4", 60}, {"c4", 60}, {"A#2", 46}, {"G9", 127}, {"C-1", 0}, {"b3", 59},
                 {"G#9", -1}, {"H4", -1}, {"C/", -1}, {"C", -1}, {"", -1}, {"4C", -1}};
    for (auto& c : cases) {
        int32_t note = 99;
        bool ok = ParseTriggerNote(c.text, note);
        EXPECT_EQ(ok, c.note >= 0) << c.text;
        EXPECT_EQ(note, c.note >= 0 ? c.note : 99) << c.text;
    }
}

TEST_F(StripBehaviour, BallValues)
{
    CInstrument* s = AddStrip(true);
    CBall* ball = s->balls[0];
    ball->horizontalParams.Assign({Assignment(0, 1, 0.0f, 127.0f, 0.0f), Assignment(0, 2, 50.0f, 50.0f, 0.0f),
                                   Assignment(0, 99, 0.0f, 127.0f, 0.0f)});
    ball->verticalParams.Assign({Assignment(0, 3, 32.0f, 96.0f, 0.0f)});
    s->plugin->SetParameter(2, 0.125f);
    ball->x = 64.0f;
    ball->y = 127.0f;
    s->ApplyBall(0);
    EXPECT_FLOAT_EQ(Param(s->plugin, 1), 0.49609375f);
    EXPECT_FLOAT_EQ(Param(s->plugin, 2), 0.125f); // minimum = maximum: nothing sent
    EXPECT_FLOAT_EQ(Param(s->plugin, 3), 32.0f / 128.0f); // bottom of the pad: the minimum
    ball->x = 127.0f;
    ball->y = 0.0f;
    s->ApplyBall(0);
    EXPECT_FLOAT_EQ(Param(s->plugin, 1), 127.0f * 127.0f / 16384.0f);
    EXPECT_FLOAT_EQ(Param(s->plugin, 3), (64.0f * 127.0f / 128.0f + 32.0f) / 128.0f);
    // Ball numbers outside the list do nothing; neither does the pad callback without a pad.
    s->ApplyBall(-1);
    s->ApplyBall(4);
    CInstrument::OnBallMove(nullptr);
}

// A recalled preset sounds where its balls sit: the parameters they drive follow the recalled
// places, whatever the preset's own values of them say.
TEST_F(StripBehaviour, RecallAppliesTheRecalledBalls)
{
    CInstrument* s = AddStrip(true);
    s->balls[0]->horizontalParams.Assign({Assignment(CParamEvent::kTargetMix, 1, 0.0f, 128.0f, 0.0f)}); // pan
    s->balls[0]->verticalParams.Assign({Assignment(CParamEvent::kTargetPlugin, 2, 0.0f, 128.0f, 0.0f)});
    struct Row {
        float x, y;           // the ball's place in the preset
        float storedPan;      // the preset's own pan
        float pan, parameter; // after the recall
    } rows[] = {
        {64.0f, 127.0f, 0.0f, 0.0f, 0.0f},
        {127.0f, 127.0f, 0.0f, 127.0f / 64.0f - 1.0f, 0.0f},
        {0.0f, 0.0f, 0.5f, -1.0f, 127.0f / 128.0f},
    };
    for (const Row& r : rows) {
        CPreset p;
        s->balls[0]->x = r.x;
        s->balls[0]->y = r.y;
        s->pan = r.storedPan;
        s->StorePreset(&p);
        s->balls[0]->x = s->balls[0]->y = 64.0f;
        s->pan = 0.25f;
        s->plugin->SetParameter(2, 0.5f);
        s->RecallPreset(&p);
        EXPECT_EQ(s->balls[0]->x, r.x);
        EXPECT_FLOAT_EQ(s->pan, r.pan) << r.x;
        EXPECT_FLOAT_EQ(Param(s->plugin, 2), r.parameter) << r.y;
    }
}

TEST_F(StripBehaviour, InsertAssignmentNames)
{
    CInstrument* s = AddStrip(true);
    CopyText(s->inserts[0]->path, kEffect);
    ASSERT_TRUE(s->inserts[0]->Load(s->inserts[0]->path, kPluginKindEffect));
    CBall* ball = s->balls[0];
    CParamEvent* own = Assignment(0, 1, 0, 1, 0);
    CopyText(own->name, "own");
    ball->horizontalParams.Assign({Assignment(2, 3, 0, 1, 0), own, Assignment(2, 77, 0, 1, 0)});
    ball->verticalParams.Assign({Assignment(3, 1, 0, 1, 0)}); // insert 2 holds no plug-in
    std::vector<CBall*> list(s->balls.Items());
    s->BuildParamNames(list);
    s->BuildParamNames(list); // names fetched afresh: one suffix
    const auto& h = ball->horizontalParams.Items();
    EXPECT_STREQ(h[0]->name, "P3 (INSERT 1)");
    EXPECT_STREQ(h[0]->label, "u");
    EXPECT_STREQ(h[0]->display, "d3");
    EXPECT_STREQ(h[1]->name, "own");
    EXPECT_STREQ(h[2]->name, ""); // beyond the insert's parameters: never asked
    EXPECT_STREQ(ball->verticalParams[0]->name, "");
}

TEST_F(StripBehaviour, CopyPatternOntoItselfKeepsIt)
{
    CInstrument* s = AddStrip(true);
    s->patterns[2]->AddNote(0.0f, 1.0f, 60, 100);
    s->patterns[2]->stepCount = 24;
    SetPoints(s->mixParams[0]->patternEvents[2], {{0.0f, 1.0f}});
    s->chainFlags[5] = 1;
    s->CopyPattern(2, 2);
    EXPECT_EQ(s->patterns[2]->notes.size(), 1u);
    EXPECT_EQ(s->mixParams[0]->patternEvents[2].size(), 1u);
    s->CopyPattern(2, 5);
    EXPECT_EQ(s->patterns[5]->notes.size(), 1u);
    EXPECT_EQ(s->patterns[5]->stepCount, 24);
    EXPECT_EQ(s->mixParams[0]->patternEvents[5].size(), 1u);
    EXPECT_EQ(s->chainFlags[5], 1);
}

// The copy replaces the target's events: undo and redo there have nothing left to take back.
TEST_F(StripBehaviour, CopyPatternEmptiesTheTargetsUndoAndRedo)
{
    CInstrument* s = AddStrip(true);
    CParamEvent* p = s->mixParams[1];
    EventRange range = EventRange::Of(*p);
    auto lists = [p](int n) { return EventLists{&p->patternEvents[n], &p->patternUndo[n], &p->patternRedo[n]}; };
    EditDrawEvents(lists(3), range, 0.0f, 0.5f, 0.0f, 0.5f, 1.0f, false, 24.0f, 0);
    EditDrawEvents(lists(3), range, 1.0f, 0.2f, 1.0f, 0.2f, 1.0f, false, 24.0f, 1);
    ASSERT_TRUE(EditUndo(lists(3))); // one record on each stack
    SetPoints(p->patternEvents[2], {{0.0f, 0.1f}, {4.0f, 0.2f}, {8.0f, 0.3f}, {12.0f, 0.4f}, {14.0f, 0.5f}});
    s->CopyPattern(2, 3);
    EXPECT_TRUE(p->patternUndo[3].empty());
    EXPECT_TRUE(p->patternRedo[3].empty());
    EXPECT_FALSE(EditUndo(lists(3)));
    EXPECT_FALSE(EditRedo(lists(3)));
    EXPECT_EQ(p->patternEvents[3].size(), 5u);
}

// Whatever replaces, resets or reads the strip's patterns while a note is dragged, the drag ends
// first and the editor shows the strip's pattern afterwards: the release writes into nothing freed.
TEST_F(StripBehaviour, ADragEndsBeforeTheStripReplacesItsPatterns)
{
    const std::string file =
        (std::filesystem::temp_directory_path() / ("kova-drag-" + std::to_string(getpid()) + ".ist")).string();
    struct Row {
        const char* what;
        std::function<void(CInstrument*, CPreset*)> change;
        size_t notesAfter; // in pattern 0 once the button comes up
    } rows[] = {
        {"preset recall", [](CInstrument* s, CPreset* p) { s->RecallPreset(p); }, 1},
        {"strip reset", [](CInstrument* s, CPreset*) { s->Reset(); }, 0},
        {"instrument file read", [&](CInstrument* s, CPreset*) { ASSERT_TRUE(s->LoadFile(file.c_str())); }, 2},
        {"pattern copied onto it", [](CInstrument* s, CPreset*) { s->CopyPattern(1, 0); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CInstrument* s = AddStrip(true);
        s->patterns[0]->AddNote(2.0f, 1.0f, 60, 100);
        CPreset stored;
        s->StorePreset(&stored);
        s->patterns[0]->AddNote(8.0f, 1.0f, 64, 100);
        ASSERT_TRUE(s->SaveFile(file.c_str(), false));
        DraggingEditor d(s);
        ASSERT_TRUE(d.ed.GestureActive());
        ASSERT_EQ(s->patterns[0]->notes.size(), 1u); // the dragged note is out of the pattern
        row.change(s, &stored);
        EXPECT_FALSE(d.ed.GestureActive());
        EXPECT_EQ(d.ed.pattern, s->patterns[0]);
        d.ed.OnMouseMove(d.X(6.5f), d.Y(60));
        d.ed.OnMouseUp(d.X(6.5f), d.Y(60), false);
        EXPECT_EQ(s->patterns[0]->notes.size(), row.notesAfter);
    }
    std::filesystem::remove(file);
}

// An instrument file read into a strip: the level and pan readouts show the values it brought,
// not those the strip had.
TEST_F(StripBehaviour, AnInstrumentFileReadShowsItsLevelAndPan)
{
    const std::string file =
        (std::filesystem::temp_directory_path() / ("kova-mix-" + std::to_string(getpid()) + ".ist")).string();
    CInstrument* s = AddStrip(true);
    s->level = 40.0f;
    s->pan = -0.5f;
    ASSERT_TRUE(s->SaveFile(file.c_str(), false));
    s->level = 127.0f;
    CInstrument::OnLevelChange(s->levelFader);
    s->pan = 0.25f;
    CInstrument::OnPanChange(s->panKnob);
    ASSERT_TRUE(s->LoadFile(file.c_str()));
    std::filesystem::remove(file);
    ASSERT_FLOAT_EQ(s->level, 40.0f);
    char want[32];
    FormatGainDb(40.0f, want, 1);
    EXPECT_STREQ(s->levelFader->valueText, want);
    EXPECT_STREQ(s->panKnob->valueText, "-0.50");
}

// A preset chosen while a note is dragged (a MIDI program change served by the timer): the
// preset left behind keeps the note where the drag had it.
TEST_F(StripBehaviour, APresetChangeDuringADragStoresTheDroppedNote)
{
    CInstrument* s = AddStrip(true);
    CPresetState state;
    OnPresetMenu(state, audio.instruments, 1, -1);
    s->patterns[0]->AddNote(2.0f, 1.0f, 60, 100);
    OnPresetMenu(state, audio.instruments, 1, -1);
    ASSERT_EQ(state.previous, 1.0f);
    delete s->presets[0]->patterns[0]; // preset 0 without the note
    s->presets[0]->patterns[0] = new CPattern;
    DraggingEditor d(s);
    state.selected = 0.0f;
    OnPresetSelect(state, audio.instruments);
    EXPECT_TRUE(s->patterns[0]->notes.empty());
    d.ed.OnMouseUp(d.X(4.5f), d.Y(60), false);
    EXPECT_TRUE(s->patterns[0]->notes.empty());
    ASSERT_EQ(s->presets[1]->patterns[0]->notes.size(), 1u);
    EXPECT_GT(s->presets[1]->patterns[0]->notes[0]->start, 3.0f);
}

TEST_F(StripBehaviour, MenuMovesAndRemoves)
{
    CInstrument* a = AddStrip(false);
    CInstrument* b = AddStrip(false);
    CInstrument* c = AddStrip(false);
    std::vector<std::string> none;
    a->RunMenuCommand(CInstrument::kMenuMoveUp, none, none); // first: nothing moves
    EXPECT_EQ(audio.instruments, (std::vector<CInstrument*>{a, b, c}));
    a->RunMenuCommand(CInstrument::kMenuMoveDown, none, none);
    EXPECT_EQ(audio.instruments, (std::vector<CInstrument*>{b, a, c}));
    c->RunMenuCommand(CInstrument::kMenuMoveDown, none, none); // last: nothing moves
    EXPECT_EQ(audio.instruments, (std::vector<CInstrument*>{b, a, c}));
    c->RunMenuCommand(CInstrument::kMenuMoveUp, none, none);
    EXPECT_EQ(audio.instruments, (std::vector<CInstrument*>{b, c, a}));

    // Removing the only soloed strip lets the others sound again.
    c->solo = 1.0f;
    CInstrument::OnSoloButton(c->soloSwitch);
    EXPECT_EQ(a->mutedBySolo, 1.0f);
    c->RunMenuCommand(CInstrument::kMenuRemove, none, none);
    EXPECT_EQ(audio.instruments, (std::vector<CInstrument*>{b, a}));
    EXPECT_EQ(a->mutedBySolo + b->mutedBySolo + a->solo + b->solo, 0.0f);
    // Only the hidden menu button is left of its controls.
    ASSERT_EQ(c->children.size(), 1u);
    EXPECT_EQ(c->children[0], c->menuSwitch);
    EXPECT_FALSE(c->menuSwitch->visible);
    EXPECT_EQ(c->plugin, nullptr);

    // Reset: the level and pan readouts show the values the strip now holds.
    a->level = 127.0f;
    CInstrument::OnLevelChange(a->levelFader);
    a->pan = -0.5f;
    CInstrument::OnPanChange(a->panKnob);
    a->RunMenuCommand(CInstrument::kMenuReset, none, none);
    char want[32];
    FormatGainDb(a->level, want, 1);
    EXPECT_STREQ(a->levelFader->valueText, want);
    EXPECT_STREQ(a->panKnob->valueText, "0.00");

    // File ids outside the lists do nothing.
    std::vector<std::string> files{"C:\\nowhere\\x.ist"};
    a->RunMenuCommand(CInstrument::kMenuInstrumentFileBase + 2, files, none);
    a->RunMenuCommand(CInstrument::kMenuPatternFileBase + 1, none, none);
}

} // namespace
#endif
