// The 40 ms tick: autosave cadence, blink phase, position text, drum-machine messages in order,
// the master-change queue and re-entry.
#include "host/shell/MainTimer.h"

#include "common/DrumProtocol.h"
#include "host/engine/Audio.h"
#include "host/engine/HostCallback.h"
#include "host/engine/HostShell.h"
#include "host/engine/MidiEngine.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace dp = drum_protocol;

namespace {

// A drum plug-in that records each parameter it is sent, in order. The callbacks capture nothing
// and find their Drums through effect.object, so an instance must stay at the address where it was
// built.
struct Drums {
    AEffect effect{};
    std::vector<DrumMessage> sets;
    int idles = 0;
    // Runs inside the plug-in's idle call, which lets a test call back into the timer in the
    // middle of a tick.
    std::function<void()> onIdle;
    Drums()
    {
        effect.magic = kEffectMagic;
        effect.object = this;
        effect.dispatcher = [](AEffect* e, VstInt32 op, VstInt32, VstIntPtr, void*, float) -> VstIntPtr {
            Drums* d = static_cast<Drums*>(e->object);
            if (op == effEditIdle) {
                ++d->idles;
                if (d->onIdle)
                    d->onIdle();
            }
            return 0;
        };
        effect.setParameter = [](AEffect* e, VstInt32 index, float v) {
            static_cast<Drums*>(e->object)->sets.push_back({index, v});
        };
        effect.getParameter = [](AEffect*, VstInt32) { return 0.0f; };
    }
};

// Writes down what the timer asks of the window. The calls with empty bodies are there because the
// interface needs them; no test here looks at them.
struct View : ITimerView {
    int saves = 0;
    int requests = 0;
    std::vector<int32_t> master;
    std::vector<std::string> positions;
    int32_t presets = 0;
    std::vector<int32_t> selected;
    std::function<void()> onSave;
    void SaveBackup() override
    {
        ++saves;
        if (onSave)
            onSave();
    }
    void MasterChanged(int32_t i) override { master.push_back(i); }
    // Stores a copy of the text, so the entry does not depend on the buffer the timer passes.
    void ShowPatternPosition(const char* t) override { positions.push_back(t); }
    int32_t PresetCount() override { return presets; }
    void SelectPreset(int32_t p) override { selected.push_back(p); }
    void RequestTick() override { ++requests; }
    bool MainWindowReady() override { return true; }
    void PumpRecorder(CAudio*) override {}
    void ShowCpu(float, uint32_t) override {}
    void ShowSongPosition(int32_t) override {}
    void StepLimitRaised(CInstrument*) override {}
    void PatternCellsChanged(CInstrument*, bool) override {}
    void FollowSong(CInstrument*, int32_t) override {}
    void PianoRollTick(CAudio*, int32_t, bool) override {}
    bool RecordedNote(CInstrument*, float, float, int32_t, int32_t) override { return false; }
    void ScopeTick(CAudio*) override {}
};

struct MainTimerTest : ::testing::Test {
    void SetUp() override
    {
        // Makes the test's own thread the GUI thread; from another thread Run would refuse and
        // merely ask for a tick.
        SetHostGuiThread();
        SetAudio(&audio);
        audio.songMode = 0.0f;
    }
    void TearDown() override
    {
        for (CInstrument* s : audio.instruments) {
            // The effect lives in a Drums local to the test body, which is already gone when
            // TearDown runs, so the pointer is dropped before the strip is deleted.
            s->plugin->effect = nullptr;
            s->plugin->loaded = 0;
            delete s;
        }
        audio.instruments.clear();
        SetAudio(nullptr);
    }
    // The strip belongs to the list and is freed in TearDown; the Drums stays with the caller and
    // must outlive the ticks that use it.
    CInstrument* AddDrums(Drums& d)
    {
        CInstrument* s = new CInstrument;
        s->plugin->effect = &d.effect;
        s->plugin->loaded = 1;
        s->plugin->isDrums = 1;
        audio.instruments.push_back(s);
        return s;
    }
    CAudio audio;
    CMemorySettings settings;
    View view;
    // Comes last because it is built from settings and view, which must exist first.
    CMainTimer timer{settings, view};
};

// A tick is 40 ms, so a minute has 1500 ticks and 2 minutes make 3000: the saves fall on ticks
// 3000 and 6000.
TEST_F(MainTimerTest, AutosaveEveryBackupTimeMinutesAndNeverWhenOff)
{
    settings.WriteInt("Settings", "BackupTime", 2);
    timer.autosave.Reload(ReadBackupMinutes(settings));
    std::vector<int> at;
    for (int tick = 1; tick <= 6000; ++tick) {
        int before = view.saves;
        timer.Run(&audio);
        if (view.saves != before)
            at.push_back(tick);
    }
    EXPECT_EQ(at, (std::vector<int>{3000, 6000}));

    // The setting is read again at each reload; 0 stops the saves.
    settings.WriteInt("Settings", "BackupTime", 0);
    // Writing 0 does not stop the interval already running. It ends after these 3000 ticks with a
    // third save, and the new value takes effect from then on.
    for (int tick = 0; tick < 3000; ++tick)
        timer.Run(&audio);
    EXPECT_EQ(view.saves, 3);
    for (int tick = 0; tick < 10000; ++tick)
        timer.Run(&audio);
    EXPECT_EQ(view.saves, 3);
}

// Values below 0 become 0, which means no saves, and values above 1440, the minutes in a day,
// become 1440.
TEST_F(MainTimerTest, BackupTimeIsClampedWhereItIsRead)
{
    for (auto [stored, minutes] : std::vector<std::pair<int, int>>{{-5, 0}, {0, 0}, {2, 2}, {1440, 1440},
                                                                   {2000000, 1440}}) {
        settings.WriteInt("Settings", "BackupTime", stored);
        EXPECT_EQ(ReadBackupMinutes(settings), minutes) << stored;
    }
}

TEST(MainTimerPieces, BlinkPhaseAndPositionText)
{
    EXPECT_EQ(BlinkPhase(false, 2), 1);
    EXPECT_EQ(BlinkPhase(true, -1), 1);
    // While playing, the phase changes every two steps: steps 0 and 1 are lit, 2 and 3 dark, 4 and
    // 5 lit again. Stopped, or before the first step, it stays at 1.
    int phases[] = {1, 1, 0, 0, 1, 1, 0};
    for (int step = 0; step < 7; ++step)
        EXPECT_EQ(BlinkPhase(true, step), phases[step]) << step;

    // A bar has bar times beat steps, and a factor below 1 counts as 1. Step 5 with -3 and 4 is
    // therefore one bar of 4 plus 1, hence "2:02"; step 7 with 3 and 2 is one bar of 6 plus 1.
    struct Case {
        int step, bar, beat;
        const char* text;
    } cases[] = {{0, 4, 4, "1:01"}, {17, 4, 4, "2:02"}, {15, 4, 4, "1:16"}, {7, 3, 2, "2:02"},
                 {5, 0, 0, "6:01"}, {5, -3, 4, "2:02"}};
    for (const Case& c : cases) {
        char text[32];
        FormatPatternPosition(text, sizeof(text), c.step, c.bar, c.beat);
        EXPECT_STREQ(text, c.text) << c.step << " " << c.bar << "x" << c.beat;
    }
}

TEST_F(MainTimerTest, DrumMachineGetsThePatternInOrderOnlyWhenTheSelectionChanges)
{
    Drums d;
    CInstrument* s = AddDrums(d);
    CPattern* p = s->PatternAt(3);
    ASSERT_NE(p, nullptr);
    p->AddNote(0.0f, 1.0f, 36, 100);
    // Starts are cut to whole steps, not rounded: 4.7 goes to step 4 and 63.9 to step 63, the last
    // one in the grid.
    p->AddNote(4.7f, 1.0f, 38, 90);
    p->AddNote(63.9f, 1.0f, 42, 80);
    p->AddNote(64.0f, 1.0f, 42, 70);  // beyond the grid: not sent
    p->AddNote(130.0f, 1.0f, 36, 60); // would spill into the next key's steps
    s->selectedPattern = 3;
    s->playingPattern = 0;
    s->currentStep = 5;
    timer.Run(&audio);
    // A step's message number is a base plus key * 128 + step, so a start of 130 on key 36 would
    // land on key 37, step 2. The clear has to come before the steps, or it would wipe them.
    std::vector<DrumMessage> want = {
        {dp::kHostPlayPosition, 5.0f},
        {dp::kHostPatternNumber, 3.0f},
        {dp::kHostClearSteps, 0.0f},
        {dp::kHostStepGate + 36 * 128 + 0, 1.0f},
        {dp::kHostStepVelocity + 36 * 128 + 0, 100.0f},
        {dp::kHostStepGate + 38 * 128 + 4, 1.0f},
        {dp::kHostStepVelocity + 38 * 128 + 4, 90.0f},
        {dp::kHostStepGate + 42 * 128 + 63, 1.0f},
        {dp::kHostStepVelocity + 42 * 128 + 63, 80.0f},
        {dp::kHostPlayingPattern, 0.0f},
    };
    EXPECT_EQ(d.sets, want);

    // Same pattern: the play position alone.
    d.sets.clear();
    s->currentStep = 6;
    timer.Run(&audio);
    // The play position goes out on every tick; the next block shows it sent again with the step
    // still at 6.
    EXPECT_EQ(d.sets, (std::vector<DrumMessage>{{dp::kHostPlayPosition, 6.0f}}));

    // Another playing pattern adds its message; an empty selection sends only number and clear.
    d.sets.clear();
    s->playingPattern = 2;
    s->selectedPattern = -1;
    timer.Run(&audio);
    EXPECT_EQ(d.sets, (std::vector<DrumMessage>{{dp::kHostPlayPosition, 6.0f},
                                                {dp::kHostPatternNumber, -1.0f},
                                                {dp::kHostClearSteps, 0.0f},
                                                {dp::kHostPlayingPattern, 2.0f}}));
    // The strip remembers what was last sent, and the next tick compares with that to decide
    // whether the pattern has to go out again.
    EXPECT_EQ(s->shownSelectedPattern, -1);
    EXPECT_EQ(s->shownPlayingPattern, 2);
}

// A preset chosen by MIDI on the audio thread is selected by the next tick, once, and only when
// the song has it; a program change chooses when the trigger is set to program changes.
TEST_F(MainTimerTest, MidiPresetIsSelectedByTheNextTickOnce)
{
    // The pending preset is not part of the fixture, so a choice left by an earlier test is thrown
    // away first.
    TakeMidiPendingPreset();
    view.presets = 4;
    // Packs status, first data byte and a velocity of 100 into one word, so 0x90 with note 38
    // becomes 0x642690. The join makes sure the message has been handled before the test goes on.
    auto receive = [&](uint32_t status, uint32_t data1) {
        ASSERT_TRUE(PushMidiInMessage(MakeMidiInMessage(status | data1 << 8 | 100u << 16, 0, 0)));
        std::thread audioThread([&] { audio.ProcessMidiInput(); });
        audioThread.join();
    };
    SetMidiPresetTrigger(1, false, 36); // OMNI, base note 36
    receive(0x90, 38);
    EXPECT_TRUE(view.selected.empty()) << "taken by the tick, not on arrival";
    // Note 38 less the base 36 is preset 2. The second tick must not select it again, because the
    // first one took it.
    timer.Run(&audio);
    timer.Run(&audio);
    EXPECT_EQ(view.selected, (std::vector<int32_t>{2}));
    // Presets count from 0, so with four of them 3 is the highest that can be chosen.
    receive(0x90, 36 + 4); // preset 4 of 4: the song has none
    receive(0x93, 30);     // below the base note
    timer.Run(&audio);
    EXPECT_EQ(view.selected, (std::vector<int32_t>{2}));
    // The latest choice before a tick wins.
    receive(0x90, 37);
    receive(0x90, 39);
    // Notes 37 and 39 stand for presets 1 and 3, but only the later one is selected, as there is
    // room for a single pending choice.
    timer.Run(&audio);
    EXPECT_EQ(view.selected, (std::vector<int32_t>{2, 3}));
    SetMidiPresetTrigger(3, true, 36); // program changes on channel 2
    // A note that chose preset 1 before is ignored now that the trigger listens for program
    // changes.
    receive(0x90, 37);
    receive(0xC0, 1); // channel 1: not the trigger's
    timer.Run(&audio);
    // Channel 2 is 0xC1, since the status byte counts channels from 0. The program number is the
    // preset itself, without subtracting the base note.
    receive(0xC1, 1);
    timer.Run(&audio);
    EXPECT_EQ(view.selected, (std::vector<int32_t>{2, 3, 1}));
    // The trigger setting also outlives the fixture, so both it and the pending choice are reset
    // for the tests that follow.
    SetMidiPresetTrigger(0, false, 36);
    TakeMidiPendingPreset();
}

TEST_F(MainTimerTest, MasterChangesAreShownOncePerTickEvenWithoutStrips)
{
    audio.changedMasterParams.Push(0);
    // Two entries are waiting, and one tick empties the queue in order; the second tick finds
    // nothing left to report.
    audio.changedMasterParams.Push(1);
    timer.Run(&audio);
    EXPECT_EQ(view.master, (std::vector<int32_t>{0, 1}));
    timer.Run(&audio);
    EXPECT_EQ(view.master.size(), 2u);
}

TEST_F(MainTimerTest, PositionTextOnlyWhilePlayingInPatternMode)
{
    // Step 17 is set before playback starts, so the empty list after the first tick is due to the
    // stopped transport and not to a lack of position.
    audio.syncStep = 17;
    timer.Run(&audio);
    EXPECT_TRUE(view.positions.empty());
    audio.playing = 1.0f;
    timer.Run(&audio);
    EXPECT_EQ(view.positions, std::vector<std::string>{"2:02"});
}

TEST_F(MainTimerTest, AnIdleRequestInsideTheTickDoesNotRecurse)
{
    Drums d;
    CInstrument* s = AddDrums(d);
    s->editorWindowOn = 1.0f;
    s->plugin->editorWindow = (void*)1; // an open frame
    int depth = 0, maxDepth = 0;
    d.onIdle = [&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        // The inner call must return at once without a second idle; otherwise each idle would
        // start another tick and the two would call each other without end.
        EXPECT_FALSE(timer.Run(&audio)); // audioMasterIdle from inside effEditIdle
        --depth;
    };
    EXPECT_TRUE(timer.Run(&audio));
    EXPECT_EQ(d.idles, 1);
    EXPECT_EQ(maxDepth, 1);
    // The made-up window pointer must be gone before TearDown deletes the strip.
    s->plugin->editorWindow = nullptr;
}

TEST_F(MainTimerTest, ACallFromAnotherThreadOnlyAsksForATick)
{
    settings.WriteInt("Settings", "BackupTime", 1);
    timer.autosave.Reload(1);
    // The counter runs down, so at 1 a save is due on the very next tick. If the other thread ran
    // the body, saves would already be 1. It is set after Reload, which starts the interval anew.
    timer.autosave.ticks = 1; // the next tick saves
    // Starts as true so that the false checked below can only come from Run; it is read after the
    // join.
    bool ran = true;
    std::thread other([&] { ran = timer.Run(&audio); });
    other.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(view.requests, 1);
    EXPECT_EQ(view.saves, 0);
    EXPECT_TRUE(timer.Run(&audio)); // the GUI thread serves it
    EXPECT_EQ(view.saves, 1);
}

TEST_F(MainTimerTest, APlugInsIdleCallRunsTheTickOnlyOnTheGuiThread)
{
    // The counters are atomic because the second idle call arrives on another thread.
    struct Shell : CHostShellDefaults {
        std::atomic<int> runs{0}, requests{0};
        void RunTimerBody() override { ++runs; }
        void RequestTimerTick() override { ++requests; }
    } shell;
    IHostShell* previous = SetHostShell(&shell);
    AudioMasterCallback(nullptr, audioMasterIdle, 0, 0, nullptr, 0.0f);
    std::thread other([] { AudioMasterCallback(nullptr, audioMasterIdle, 0, 0, nullptr, 0.0f); });
    other.join();
    // The shell is a local object and must not stay installed after the test, so the previous one
    // is put back.
    SetHostShell(previous == &shell ? nullptr : previous);
    EXPECT_EQ(shell.runs.load(), 1);
    EXPECT_EQ(shell.requests.load(), 1);
}

} // namespace

TEST(CpuFigureTest, ShowsTheFirstFigureThenOnlyChangesToTheHundredthOrTheDropouts)
{
    struct Step {
        float load;
        uint32_t dropouts;
        const char* text; // nullptr: nothing to show
    };
    // The figure is cut to hundredths: 0.736 still reads 0.73 and shows nothing, where rounding
    // would give 0.74. Negative loads show as 0, huge ones stop at 1000000000, and NaN after a
    // shown 0.00 changes nothing. A new dropout count alone is enough for a new text.
    const Step steps[] = {{0.0f, 0, "CPU 0.00%"},
                          {0.0f, 0, nullptr},
                          {0.734f, 0, "CPU 0.73%"},
                          {0.736f, 0, nullptr},
                          {12.5f, 0, "CPU 12.50%"},
                          {-3.0f, 0, "CPU 0.00%"},
                          {NAN, 0, nullptr},
                          {1e30f, 0, "CPU 1000000000.00%"},
                          {1e30f, 0, nullptr},
                          {0.5f, 0, "CPU 0.50%"},
                          {0.5f, 1, "Dropouts: 1   CPU 0.50%"},
                          {0.5f, 1, nullptr},
                          {0.504f, 4294967295u, "Dropouts: 4294967295   CPU 0.50%"}};
    // One object goes through all the steps, so each result depends on the one before and the
    // order of the table matters. The first zero is shown because nothing had been shown yet.
    CCpuFigure figure;
    for (const Step& s : steps) {
        char text[96] = "";
        bool show = figure.Update(s.load, s.dropouts, "Dropouts", text, sizeof(text));
        EXPECT_EQ(show, s.text != nullptr) << s.load << " " << s.dropouts;
        if (s.text)
            EXPECT_STREQ(text, s.text) << s.load << " " << s.dropouts;
    }
}
