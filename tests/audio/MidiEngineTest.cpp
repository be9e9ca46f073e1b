// MIDI input and the arpeggiator inside the engine: real strips and wrappers around a fake
// AEffect that logs its dispatcher calls.
#include <gtest/gtest.h>

#include <vector>

#include "host/engine/Audio.h"
#include "host/engine/MidiEngine.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

namespace {

struct LoggingEffect {
    AEffect effect{};
    std::vector<std::pair<int, VstIntPtr>> calls;
    LoggingEffect()
    {
        effect.magic = kEffectMagic;
        effect.dispatcher = [](AEffect* e, VstInt32 op, VstInt32, VstIntPtr value, void*, float) -> VstIntPtr {
            static_cast<LoggingEffect*>(e->object)->calls.push_back({op, value});
            return 0;
        };
        effect.setParameter = [](AEffect*, VstInt32, float) {};
        effect.getParameter = [](AEffect*, VstInt32) { return 0.0f; };
        effect.numParams = 4;
        effect.numPrograms = 16;
        effect.numOutputs = 2;
        effect.flags = effFlagsIsSynth | effFlagsCanReplacing;
        effect.object = this;
    }
};

class MidiEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        MidiInMessage m;
        while (PopMidiInMessage(m)) {
        }
        ServeMidiTimerWork();
        TakeMidiPendingPreset();
        for (int i = 0; i < 2; ++i) {
            CInstrument* s = new CInstrument;
            s->plugin->effect = &effects[i].effect;
            s->plugin->loaded = 1;
            s->midiInChannel = 1;
            audio.instruments.push_back(s);
        }
    }
    void TearDown() override
    {
        for (CInstrument* s : audio.instruments) {
            s->plugin->effect = nullptr;
            s->plugin->loaded = 0;
            delete s;
        }
        audio.instruments.clear();
    }
    void Send(uint32_t status, uint32_t d1, uint32_t d2, uint32_t time = 5000)
    {
        ASSERT_TRUE(PushMidiInMessage(MakeMidiInMessage(status | d1 << 8 | d2 << 16, 0, time)));
    }
    CAudio audio;
    LoggingEffect effects[2];
};

} // namespace

TEST_F(MidiEngine, NotesReachThePluginAndTheKeyboard)
{
    CInstrument* a = audio.instruments[0];
    a->keyboardOn = 1.0f;
    Send(0x90, 60, 100, 1234);
    Send(0x90, 64, 90);
    Send(0x80, 60, 0);
    audio.ProcessMidiInput();
    ASSERT_EQ(a->plugin->liveEvents.size(), 3u);
    EXPECT_EQ(a->plugin->liveEvents[0].deltaFrames, 1234); // the receive time, placed by the render
    EXPECT_EQ((uint8_t)a->plugin->liveEvents[2].midiData[0], 0x90);
    EXPECT_EQ(a->plugin->liveEvents[2].midiData[2], 0);
    // The second strip shows no keyboard: the shown one has the focus.
    EXPECT_TRUE(audio.instruments[1]->plugin->liveEvents.empty());
    ASSERT_EQ(a->heldKeys.Count(), 1);
    EXPECT_EQ(a->heldKeys.Keys()[0], 64);
    int32_t shown[8];
    EXPECT_EQ(a->heldKeys.Snapshot(shown, 8), 1);
    EXPECT_EQ(a->keyboardRedrawPending.load(), 1);
}

TEST_F(MidiEngine, ProgramChangeIsLeftToTheTimer)
{
    CInstrument* a = audio.instruments[0];
    audio.instruments[1]->midiProgramChange = 0;
    audio.recordAutomation = 1.0f;
    a->playingPattern = 2;
    Send(0xC0, 5, 0);
    audio.ProcessMidiInput();
    // Nothing reached the plug-in on the audio thread.
    EXPECT_TRUE(effects[0].calls.empty());
    ASSERT_EQ(a->midiParams[3]->patternRecorded[2].size(), 1u);
    EXPECT_EQ(a->midiParams[3]->patternRecorded[2][0]->value, 5.0f);
    EXPECT_EQ(a->midiParams[3]->touched, 1);

    CPlugin* changed = nullptr;
    MidiTimerHooks hooks;
    static CPlugin** seen;
    seen = &changed;
    hooks.programChanged = [](CPlugin* p) { *seen = p; };
    ServeMidiTimerWork(hooks);
    bool setProgram = false;
    for (auto& c : effects[0].calls)
        setProgram |= c.first == effSetProgram && c.second == 5;
    EXPECT_TRUE(setProgram);
    EXPECT_EQ(changed, a->plugin);
    EXPECT_TRUE(effects[1].calls.empty());
}

TEST_F(MidiEngine, LearnAndBalls)
{
    CInstrument* a = audio.instruments[0];
    a->keyRangeLearn = 1;
    CBall* ball = a->balls[0];
    ball->midiChannel = 1;
    ball->horizontalCc = 74;
    Send(0x90, 72, 100);
    Send(0x92, 40, 100);
    Send(0xB5, 74, 99);
    audio.ProcessMidiInput();
    EXPECT_EQ(a->midiKeyTo, 72);
    EXPECT_EQ(a->keyRangeLearn, -1);
    EXPECT_TRUE(TakeMidiMenuRefresh());
    // The learned note was not played; the next one was.
    ASSERT_EQ(a->plugin->liveEvents.size(), 1u);
    EXPECT_EQ(a->plugin->liveEvents[0].midiData[1], 40);
    EXPECT_EQ(ball->x, 99.0f);
    EXPECT_EQ(a->ballRedrawPending.load(), 1);
}

TEST_F(MidiEngine, RecordedNotesGoToTheSelectedPatternThroughTheTimer)
{
    CInstrument* a = audio.instruments[0];
    audio.recordAutomation = audio.playing = 1.0f;
    audio.patternStartTime = 10000;
    a->selectedPattern = 3;
    Send(0x90, 60, 90, 10000 + 187);
    Send(0x80, 60, 0, 10000 + 687);
    audio.ProcessMidiInput();
    EXPECT_EQ(a->PatternAt(3)->notes.size(), 0u);
    ServeMidiTimerWork();
    ASSERT_EQ(a->PatternAt(3)->notes.size(), 1u);
}

TEST_F(MidiEngine, ArpeggiatorPlaysTheHeldKeysAsDelayedNotes)
{
    CInstrument* a = audio.instruments[0];
    a->keyboardOn = 1.0f;
    a->arpOn = 1.0f;
    Send(0x90, 60, 100);
    Send(0x90, 64, 100);
    Send(0x90, 67, 100);
    audio.ProcessMidiInput();
    EXPECT_TRUE(a->plugin->liveEvents.empty()); // the arpeggiator takes the notes
    audio.samplesToNextStep = 300;
    for (int i = 0; i < 4; ++i)
        audio.StepArpeggiator(a, nullptr, 5512);
    ASSERT_EQ(audio.delayedNotes.size(), 8u);
    const int expect[] = {60, 64, 67, 60};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(audio.delayedNotes[2 * i].key, expect[i]);
        EXPECT_EQ(audio.delayedNotes[2 * i].velocity, 127);
        EXPECT_EQ(audio.delayedNotes[2 * i].delay, 300);
        EXPECT_EQ(audio.delayedNotes[2 * i + 1].velocity, 0);
        EXPECT_EQ(audio.delayedNotes[2 * i + 1].delay, 300 + 5512);
        EXPECT_EQ(audio.delayedNotes[2 * i].plugin, a->plugin);
    }
    // A key released on the keyboard (GUI) leaves the list at the next block.
    ASSERT_TRUE(a->heldKeys.RequestRemoveFirst(64));
    audio.ProcessMidiInput();
    EXPECT_EQ(a->heldKeys.Count(), 2);
}

// The clock runs the arpeggiator at every step of a strip whose arpeggiator and keyboard are on,
// instead of the pattern's notes; the notes start on the step boundary, the gate ends them.
TEST_F(MidiEngine, ArpeggiatorRunsInTheClock)
{
    SetAudio(&audio);
    audio.sampleRate = 8000; // 1000 samples a step at 120 bpm, 4 steps a beat
    audio.blockSize = 500;
    audio.songMode = 0.0f;
    audio.playing = 1.0f;
    CInstrument* a = audio.instruments[0];
    a->keyboardOn = 1.0f;
    a->arpOn = 1.0f;
    a->arpMode = 2;     // UP - DOWN
    a->arpGateTime = 1; // half a step
    a->PatternAt(0)->AddNote(0.0f, 1.0f, 40, 100); // not played while the arpeggiator runs
    a->currentStep = a->restartStep = 0;
    for (int key : {60, 64, 67})
        a->heldKeys.Add(key);
    std::vector<std::pair<int64_t, int>> ons, offs;
    int64_t now = 0;
    for (int block = 0; block < 16; ++block) {
        audio.Tick(500);
        for (const VstMidiEvent& e : a->plugin->midiEvents) {
            const int status = (uint8_t)e.midiData[0];
            if (status == 0x90 && e.midiData[2] > 0)
                ons.push_back({now + e.deltaFrames, e.midiData[1]});
            else
                offs.push_back({now + e.deltaFrames, e.midiData[1]});
        }
        a->plugin->midiEvents.clear();
        now += 500;
    }
    std::vector<int> keys;
    for (auto& on : ons)
        keys.push_back(on.second);
    EXPECT_EQ(keys, (std::vector<int>{60, 64, 67, 67, 64, 60, 60, 64}));
    ASSERT_GE(ons.size(), 2u);
    EXPECT_EQ(ons[1].first - ons[0].first, 1000); // one per step
    ASSERT_FALSE(offs.empty());
    EXPECT_EQ(offs[0].first - ons[0].first, 500 - 2); // note-ons go out two samples late
    SetAudio(nullptr);
}
