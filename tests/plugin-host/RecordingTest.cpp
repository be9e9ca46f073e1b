// Automation recording across threads: every move kept, one owner per list, passes.
#include "FakeEffect.h"
#include "TestShell.h"

#include "host/engine/Audio.h"
#include "host/engine/HostCallback.h"
#include "host/engine/HostTime.h"
#include "host/engine/RecordLog.h"
#include "host/engine/RecordMerge.h"
#include "host/model/Instrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// An engine with one strip whose instrument is a fake with one learned parameter (index 2).
struct Rig {
    TestShell shell;
    CAudio* audio = new CAudio;
    CInstrument* strip = new CInstrument;
    FakeEffect fake;
    CParamEvent* param = new CParamEvent;

    explicit Rig(int params = 4) : fake(2, params)
    {
        SetAudio(audio);
        SetHostGuiThread();
        audio->instruments.push_back(strip);
        Attach(*strip->plugin, fake);
        param->index = 2;
        strip->plugin->params.PushBack(param);
        audio->sampleRate = 48000; // 6000 samples a step at 120 bpm
        audio->recordAutomation = 1.0f;
        ServeAutomationRecording(); // spare blocks for the audio thread
    }
    ~Rig()
    {
        Detach(*strip->plugin);
        audio->instruments.clear();
        delete strip;
        FreeAllRetired();
        SetAudio(nullptr);
        delete audio;
    }
    void At(float steps)
    {
        audio->songStep = (int32_t)steps;
        audio->samplesToNextStep = (int32_t)(6000.0f * (1.0f - (steps - (float)(int32_t)steps)));
    }
    void Report(float value) { AudioMasterCallback(&fake.effect, audioMasterAutomate, 2, 0, nullptr, value); }
    // Runs f on a thread of its own inside one render block, as the audio thread does.
    template <typename F>
    void OnAudioThread(F f)
    {
        std::thread t([&] {
            ASSERT_TRUE(audio->BeginRenderBlock());
            f();
            audio->EndRenderBlock();
        });
        t.join();
    }
};

// With no spare block in the pool, every automated parameter of the strip's instrument moves once
// in one block of the audio thread (parameter i to i / 100): after the timer's tick each holds its
// move, none lost.
void ExpectEveryFirstMoveKept(Rig& r)
{
    FreeRecordBlocks();
    const uint64_t lost = LostRecordedMoves();
    r.OnAudioThread([&] {
        r.At(1.0f);
        for (CParamEvent* p : r.strip->plugin->params.Items())
            AudioMasterCallback(&r.fake.effect, audioMasterAutomate, p->index, 0, nullptr, 0.01f * (float)p->index);
    });
    ServeAutomationRecording();
    EXPECT_EQ(LostRecordedMoves() - lost, 0u);
    for (CParamEvent* p : r.strip->plugin->params.Items()) {
        ASSERT_EQ(p->songRecorded.size(), 1u) << p->index;
        EXPECT_FLOAT_EQ(p->songRecorded[0]->value, 0.01f * (float)p->index);
    }
}

} // namespace

TEST(AutomationRecording, PlugInMovesFromTheAudioThreadAreAllKept)
{
    Rig r;
    r.audio->songMode = 1.0f;
    // Ten stretches of 1000 moves between two timer ticks, each reported twice at its position
    // (only the first of the two counts): 10000 distinct points, none lost.
    int moves = 0;
    for (int round = 0; round < 10; ++round) {
        r.OnAudioThread([&] {
            for (int i = 0; i < 1000; ++i, ++moves) {
                r.At(0.001f * (float)moves);
                r.Report(0.5f);
                r.Report(0.6f);
            }
        });
        // Nothing reaches the lists the GUI owns until its timer takes the moves over, but
        // playback already leaves the parameter alone.
        EXPECT_TRUE(r.param->SongRecordingPending());
        EXPECT_EQ(r.param->songRecorded.size(), (size_t)(round * 1000));
        int before = r.shell.paramEventRedraws;
        ServeAutomationRecording();
        EXPECT_EQ(r.param->songRecorded.size(), (size_t)(round + 1) * 1000);
        EXPECT_GT(r.shell.paramEventRedraws, before); // drawn while it is being recorded
    }
    EXPECT_EQ(LostRecordedMoves(), 0u);
    r.At(20.0f);
    EXPECT_TRUE(r.strip->plugin->BuildEventLists());
    EXPECT_EQ(r.param->songEvents.size(), 10000u);
    EXPECT_EQ(r.param->songEvents[0]->value, 0.5f);
    EXPECT_FALSE(r.param->SongRecordingPending());
}

// A hundred learned parameters start recording in one block: each has the block set aside for
// it while recording is armed, so none of the moves is lost even with no spare block in the pool.
TEST(AutomationRecording, AHundredParametersStartingInOneBlockAreAllKept)
{
    Rig r(100);
    r.audio->songMode = 1.0f;
    for (int i = 0; i < 100; ++i) {
        if (i == r.param->index)
            continue;
        auto* p = new CParamEvent;
        p->index = i;
        r.strip->plugin->params.PushBack(p);
    }
    ServeAutomationRecording(); // the timer's tick while recording is armed
    ExpectEveryFirstMoveKept(r);
}

// Parameters learned while recording is armed and moved before the next timer tick: each learned
// parameter has its block at once, so none of their first moves waits for the shared pool.
TEST(AutomationRecording, ParametersLearnedWhileArmedKeepTheirFirstMoves)
{
    Rig r(100);
    r.audio->songMode = 1.0f;
    r.shell.learnStrip = r.strip;
    for (int i = 0; i < 100; ++i)
        AudioMasterCallback(&r.fake.effect, audioMasterBeginEdit, i, 0, nullptr, 0.0f);
    r.shell.learnStrip = nullptr;
    ASSERT_EQ(r.strip->plugin->params.size(), 100u);
    ExpectEveryFirstMoveKept(r); // before the next tick
}

// A thread of the plug-in's own (its editor's, say) reports faster than the 40 ms timer serves:
// first a burst of 1000 moves between two ticks, then 3000 more while the GUI thread serves.
TEST(AutomationRecording, PlugInMovesFromItsOwnThreadAreAllKept)
{
    Rig r;
    r.audio->songMode = 1.0f;
    std::thread burst([&] {
        for (int i = 0; i < 1000; ++i) {
            r.At(0.001f * (float)i);
            r.Report(0.5f);
        }
    });
    burst.join();
    EXPECT_TRUE(r.param->songRecorded.empty()); // the timer serves them
    ServeHostCallbackQueue();
    EXPECT_EQ(r.param->songRecorded.size(), 1000u);

    std::atomic<bool> done{false};
    std::thread plugInThread([&] {
        for (int i = 1000; i < 4000; ++i) {
            r.At(0.001f * (float)i);
            r.Report(0.25f + 0.5f * (float)(i % 2));
            if (i % 500 == 0)
                std::this_thread::yield();
        }
        done.store(true);
    });
    while (!done.load())
        ServeHostCallbackQueue();
    plugInThread.join();
    ServeHostCallbackQueue();
    EXPECT_EQ(r.param->songRecorded.size(), 4000u);
    r.At(20.0f);
    EXPECT_TRUE(r.strip->plugin->BuildEventLists());
    EXPECT_EQ(r.param->songEvents.size(), 4000u);
}

TEST(AutomationRecording, EditorKnobOnTheGuiThreadKeepsEveryDistinctMove)
{
    Rig r;
    r.audio->songMode = 1.0f;
    for (int i = 0; i < 300; ++i) {
        r.At(1.0f + 0.01f * (float)i);
        r.Report(0.1f); // a knob reports several times at one position
        r.Report(0.2f);
        r.Report(0.3f);
    }
    EXPECT_EQ(r.param->songRecorded.size(), 300u);
    r.At(5.0f);
    r.strip->plugin->BuildEventLists();
    EXPECT_EQ(r.param->songEvents.size(), 300u);
}

TEST(AutomationRecording, PatternMovesRightAfterARestartStartAtZero)
{
    Rig r;
    r.audio->songMode = 0.0f;
    r.strip->playingPattern = 3;
    // The clock sets the pattern start a few blocks ahead: the first moves of the pass come
    // before it. They are at 0, not some 3.4e7 steps late, and the rest of the pass follows.
    r.audio->patternStartTime = HostTimeMs() + 200;
    r.Report(0.1f);
    ASSERT_EQ(r.param->patternRecorded[3].size(), 1u);
    EXPECT_EQ(r.param->patternRecorded[3][0]->time, 0.0f);
    r.audio->patternStartTime = HostTimeMs() - 500; // 4 steps at 120 bpm
    r.Report(0.2f);
    r.audio->patternStartTime = HostTimeMs() - 1000;
    r.Report(0.3f);
    ASSERT_EQ(r.param->patternRecorded[3].size(), 3u);
    EXPECT_NEAR(r.param->patternRecorded[3][2]->time, 8.0f, 0.3f);
    EXPECT_TRUE(r.strip->plugin->BuildEventLists());
    EXPECT_EQ(r.param->patternEvents[3].size(), 3u);
}

TEST(AutomationRecording, TheAudioThreadNeverChangesTheListsTheGuiOwns)
{
    Rig r;
    r.audio->songMode = 1.0f;
    r.audio->loopStart = 0;
    // Pass 1: moves at 0..49 on the audio thread, then the loop jump's commit request.
    r.OnAudioThread([&] {
        for (int i = 0; i < 50; ++i) {
            r.At((float)i);
            r.Report(0.25f);
        }
        r.At(50.0f);
        r.audio->PrepareEvents();
        // Pass 2 starts again at 0: its moves are not blocked by pass 1's last point.
        for (int i = 0; i < 10; ++i) {
            r.At((float)i);
            r.Report(0.75f);
        }
    });
    EXPECT_TRUE(r.param->songEvents.empty());
    EXPECT_TRUE(r.param->songUndo.empty());
    ServeAutomationRecording();
    // Pass 1 merged by the GUI thread up to where it ended, as one undo group; pass 2 waits.
    ASSERT_EQ(r.param->songEvents.size(), 50u);
    EXPECT_EQ(r.param->songEvents[0]->value, 0.25f);
    EXPECT_EQ(r.param->songUndo.size(), 50u);
    ASSERT_EQ(r.param->songRecorded.size(), 10u);
    EXPECT_EQ(r.param->songRecorded[0]->value, 0.75f);
    // The next pass boundary merges pass 2 over its range, up to where it ended.
    r.OnAudioThread([&] {
        r.At(50.0f);
        r.audio->PrepareEvents();
    });
    ServeAutomationRecording();
    ASSERT_EQ(r.param->songEvents.size(), 10u);
    EXPECT_EQ(r.param->songEvents[9]->value, 0.75f);
    EXPECT_EQ(r.param->songUndo.size(), 50u + 50u + 10u);
    EXPECT_TRUE(r.param->songRecorded.empty());
}

TEST(AutomationRecording, PatternRestartOnTheAudioThreadLeavesTheMergeToTheGui)
{
    Rig r;
    r.audio->songMode = 0.0f;
    r.strip->playingPattern = 1;
    CParamEvent* bend = r.strip->midiParams[0];
    r.OnAudioThread([&] {
        for (int i = 1; i <= 4; ++i)
            r.audio->RecordMidiParam(r.strip, 0, (float)i, 60.0f + (float)i);
        r.strip->PrepareEvents(); // the pattern restarts
        r.audio->RecordMidiParam(r.strip, 0, 0.5f, 10.0f);
    });
    EXPECT_TRUE(bend->patternEvents[1].empty());
    ServeAutomationRecording();
    // The ended pass's points merge; the new pass's point waits in its buffer.
    EXPECT_EQ(bend->patternEvents[1].size(), 4u);
    ASSERT_EQ(bend->patternRecorded[1].size(), 1u);
    EXPECT_EQ(bend->patternRecorded[1][0]->time, 0.5f);
}

TEST(AutomationRecording, RecordingWhileTheGuiEditsAndCommits)
{
    // The audio thread records and loops while the GUI thread serves, reads and commits: under
    // the sanitizers nothing is read after it was freed, and no move is lost.
    Rig r;
    r.audio->songMode = 1.0f;
    r.audio->loopStart = 0;
    std::atomic<bool> done{false};
    std::thread audioThread([&] {
        for (int block = 0; block < 2000; ++block) {
            while (!r.audio->BeginRenderBlock())
                std::this_thread::yield();
            int step = block % 100;
            r.At((float)step);
            r.Report((float)(block / 100) / 20.0f);
            if (step == 99) {
                r.At(100.0f);
                r.audio->PrepareEvents();
            }
            r.audio->EndRenderBlock();
            if (block % 50 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    while (!done) {
        ServeAutomationRecording();
        size_t n = r.param->songEvents.size();
        EXPECT_LE(n, 100u);
        CollectRetired();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    audioThread.join();
    ServeAutomationRecording();
    EXPECT_EQ(LostRecordedMoves(), 0u);
    ASSERT_EQ(r.param->songEvents.size(), 100u);
    for (const CEventPoint* e : r.param->songEvents.Items())
        EXPECT_EQ(e->value, 19.0f / 20.0f); // the last pass replaced every earlier one
}
