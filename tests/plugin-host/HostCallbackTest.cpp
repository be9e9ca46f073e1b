/*
 * Checks AudioMasterCallback, the entry through which plug-ins call the host, by calling it as a
 * set of fakes would. Console builds an engine whose strip and send effect hold those fakes, and
 * TestShell supplies the editor state that decides whether a reported parameter is learned, and
 * counts redraws. Reports made on the GUI thread act at once; those from other threads wait until
 * ServeHostCallbackQueue runs. Recorded values take one more step, since they reach the record's
 * lists only through TakeRecordedReports.
 */
#include "FakeEffect.h"
#include "TestShell.h"

#include "host/engine/Audio.h"
#include "host/engine/HostCallback.h"
#include "host/engine/HostTime.h"
#include "host/model/Instrument.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

VstIntPtr Call(FakeEffect& f, int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
{
    // The address of the effect is the caller's identity: the host finds the wrapper by comparing
    // it with the effects it holds.
    return AudioMasterCallback(&f.effect, opcode, index, value, ptr, opt);
}

// An engine with one strip: its instrument and two inserts are fakes, send effect 1 too.
struct Console {
    CAudio* audio = new CAudio;
    CInstrument* strip;
    // The second number is the parameter count and sets the limits used below: 6 is the first
    // invalid index for the instrument, 3 for the inserts and 2 for the send.
    FakeEffect instrument{4, 6}, insert1{2, 3}, insert2{2, 3}, send{2, 2};

    Console()
    {
        SetAudio(audio);
        // Makes the constructing thread the GUI thread, so plain calls in a test act at once and
        // only those from a std::thread are queued.
        SetHostGuiThread();
        strip = new CInstrument;
        // Insert slots can be null in a new strip, and Attach needs a wrapper in each one used.
        for (CPlugin*& p : strip->inserts)
            if (!p)
                p = new CPlugin;
        audio->instruments.push_back(strip);
        Attach(*strip->plugin, instrument);
        Attach(*strip->inserts[0], insert1);
        Attach(*strip->inserts[1], insert2);
        Attach(*audio->sendEffects[0], send);
        insert1.effect.uniqueID = 11;
    }
    // The wrappers are detached first, while the fakes still exist. The strip is then taken out of
    // the engine's list before it is deleted, so the engine is not left with a dangling pointer
    // when it is deleted in turn.
    ~Console()
    {
        for (CPlugin* p : {strip->plugin, strip->inserts[0], strip->inserts[1], audio->sendEffects[0]})
            Detach(*p);
        audio->instruments.clear();
        delete strip;
        delete audio;
    }
    CBall* Ball() { return strip->balls[0]; }
};

std::vector<int> Indices(const CSwapList<CParamEvent>& list)
{
    std::vector<int> out;
    for (CParamEvent* p : list.Items())
        out.push_back(p->index);
    return out;
}

} // namespace

TEST(HostCallback, AnswerTable)
{
    TestShell shell;
    Console c;
    struct Row {
        int opcode;
        VstIntPtr answer;
    } rows[] = {
        {audioMasterVersion, 2400},        {audioMasterWantMidi, 1},       {14 /* needIdle */, 0},
        {audioMasterGetVendorVersion, 1},  {audioMasterUpdateDisplay, 1},  {audioMasterGetVendorString, 0},
        {audioMasterCanDo, 0},             {audioMasterEndEdit, 0},        {audioMasterCurrentId, 0},
        {audioMasterGetSampleRate, 0},     {audioMasterSizeWindow, 0},     {audioMasterProcessEvents, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Call(c.send, r.opcode), r.answer) << r.opcode;

    char product[32];
    // The filler shows how far the host writes: 14 characters and the terminator fill bytes 0 to
    // 14, so byte 15 must still be '#'.
    std::memset(product, '#', sizeof product);
    EXPECT_EQ(Call(c.send, audioMasterGetProductString, 0, 0, product), 1);
    EXPECT_STREQ(product, "KOVA Sequencer");
    EXPECT_EQ(product[15], '#');
    EXPECT_EQ(Call(c.send, audioMasterGetProductString), 1); // no buffer: nothing written
}

TEST(HostCallback, TimeInformationOnlyForKnownCallers)
{
    TestShell shell;
    Console c;
    // Leaves a transport change pending for each plug-in. The first time query reports it and
    // clears it, so the second returns the plain flags.
    c.audio->FlagPluginsForReset();
    auto* info = reinterpret_cast<VstTimeInfo*>(Call(c.send, audioMasterGetTime));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->flags, 0xA700 | kVstTransportChanged);
    info = reinterpret_cast<VstTimeInfo*>(Call(c.send, audioMasterGetTime));
    EXPECT_EQ(info->flags, 0xA700);
    EXPECT_DOUBLE_EQ(info->tempo, 120.0);
    // A strip's insert is found too; an AEffect no wrapper holds is not.
    EXPECT_NE(Call(c.insert2, audioMasterGetTime), 0);
    FakeEffect stranger(1, 1);
    EXPECT_EQ(Call(stranger, audioMasterGetTime), 0);
    EXPECT_EQ(AudioMasterCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0.0f), 0);
    CInstrument* strip = nullptr;
    EXPECT_EQ(FindCallingPlugin(&c.insert1.effect, &strip), c.strip->inserts[0]);
    EXPECT_EQ(strip, c.strip);
    // strip still points at the strip from the previous lookup, so the null checked next proves
    // that a send effect resets it.
    EXPECT_EQ(FindCallingPlugin(&c.send.effect, &strip), c.audio->sendEffects[0]);
    EXPECT_EQ(strip, nullptr);
}

TEST(HostCallback, EventEditorLearnTakesOnlyTheStripInstrumentsRealParameters)
{
    TestShell shell;
    Console c;
    shell.learnStrip = c.strip;
    CPlugin& inst = *c.strip->plugin;
    Call(c.instrument, audioMasterAutomate, 5, 0, nullptr, 0.3f);
    // A second report of parameter 5 adds no second record, so the list stays 5, 2 in order of
    // first report.
    Call(c.instrument, audioMasterBeginEdit, 5);
    Call(c.instrument, audioMasterAutomate, 2, 0, nullptr, 0.3f);
    ASSERT_EQ(Indices(inst.params), (std::vector<int>{5, 2}));
    CParamEvent* p = inst.params[0];
    EXPECT_STREQ(p->name, "P5");
    EXPECT_STREQ(p->label, "u");
    EXPECT_STREQ(p->display, "d5");
    // The value is read back from the plug-in, 0.05 here, and not taken from the 0.3 in the
    // report.
    EXPECT_FLOAT_EQ(p->value, c.instrument.values[0][5]);

    Call(c.insert1, audioMasterAutomate, 1, 0, nullptr, 0.5f);    // another wrapper
    Call(c.instrument, audioMasterAutomate, 6, 0, nullptr, 0.5f); // not below numParams
    Call(c.instrument, audioMasterAutomate, -1, 0, nullptr, 0.5f);
    Call(c.instrument, audioMasterAutomate, 0x200001, 0, nullptr, 0.5f); // a drum report
    EXPECT_EQ(Indices(inst.params), (std::vector<int>{5, 2}));
    EXPECT_TRUE(Indices(c.strip->inserts[0]->params).empty());
    // Nothing asked the plug-in about a parameter it does not have.
    for (const FakeCall& call : c.instrument.calls) {
        if (call.opcode == effGetParamName) {
            EXPECT_LT(call.index, 6);
        }
    }
}

TEST(HostCallback, LearnOffTheGuiThreadWaitsForTheTimer)
{
    TestShell shell;
    Console c;
    shell.learnStrip = c.strip;
    std::thread t([&] { Call(c.instrument, audioMasterAutomate, 3, 0, nullptr, 0.1f); });
    t.join();
    // The report is only queued so far; parameter lists change on the GUI thread, which the next
    // call stands for.
    EXPECT_TRUE(c.strip->plugin->params.empty());
    ServeHostCallbackQueue();
    EXPECT_EQ(Indices(c.strip->plugin->params), std::vector<int>{3});
}

TEST(HostCallback, ThreadsOfThePlugInsOwnNeverWalkTheStrips)
{
    TestShell shell;
    Console c;
    CParamEvent* rec = new CParamEvent;
    rec->index = 1;
    c.strip->plugin->params.PushBack(rec);
    c.audio->FlagPluginsForReset();
    // Starting at -1 separates an answer of 0 from a thread that never stored one.
    VstIntPtr unknown = -1, known = -1;
    std::thread t1([&] {
        unknown = Call(c.instrument, audioMasterGetTime);
        Call(c.instrument, audioMasterAutomate, 1, 0, nullptr, 0.5f);
    });
    t1.join();
    EXPECT_EQ(unknown, 0); // not registered as loaded (attached by hand)
    EXPECT_EQ(rec->touched, 0);
    // Registration lets a foreign thread's caller be recognised without a search through the
    // strips, so the same query now gets an answer.
    RegisterLiveEffect(&c.instrument.effect);
    std::thread t2([&] { known = Call(c.instrument, audioMasterGetTime); });
    t2.join();
    ASSERT_NE(known, 0);
    // The pending transport change is not reported to a foreign thread and not used up either; the
    // last check of this test finds it on the GUI thread.
    EXPECT_EQ(reinterpret_cast<VstTimeInfo*>(known)->flags, 0xA700);
    // Done before the Console goes, so the registry does not keep the address of a destroyed fake.
    UnregisterLiveEffect(&c.instrument.effect);
    EXPECT_FALSE(IsLiveEffect(&c.instrument.effect));
    // The report is served on the GUI thread: touched then, and the transport flag is still there.
    ServeHostCallbackQueue();
    EXPECT_EQ(rec->touched, 1);
    EXPECT_EQ(reinterpret_cast<VstTimeInfo*>(Call(c.instrument, audioMasterGetTime))->flags, 0xA700 | 1);
}

TEST(HostCallback, BallLearnMovesAssignmentsAndChecksTheReporter)
{
    TestShell shell;
    Console c;
    shell.ballStrip = c.strip;
    shell.ballSelected = 0;
    // As used here, the low two bits of the code choose the target (0 instrument, 2 insert 1, 3
    // insert 2) and adding 4 selects the vertical list.
    shell.ballCode = 0; // instrument, horizontal
    Call(c.instrument, audioMasterAutomate, 1, 0, nullptr, 0.2f);
    // A repeated report must not assign the parameter twice.
    Call(c.instrument, audioMasterAutomate, 1, 0, nullptr, 0.3f);
    EXPECT_EQ(Indices(c.Ball()->horizontalParams), std::vector<int>{1});
    shell.ballCode = 4; // the same parameter on the vertical list moves it
    Call(c.instrument, audioMasterBeginEdit, 1);
    EXPECT_TRUE(c.Ball()->horizontalParams.empty());
    ASSERT_EQ(Indices(c.Ball()->verticalParams), std::vector<int>{1});
    EXPECT_EQ(c.Ball()->verticalParams[0]->target, 0);
    EXPECT_FLOAT_EQ(c.Ball()->verticalParams[0]->maximum, 1.0f);

    shell.ballCode = 2; // insert 1
    // Both this report and the next are rejected: one comes from a plug-in other than the selected
    // target, the other names a parameter that the insert lacks.
    Call(c.instrument, audioMasterAutomate, 0, 0, nullptr, 0.2f); // wrong reporter for target 2
    Call(c.insert1, audioMasterAutomate, 7, 0, nullptr, 0.2f);    // beyond its 3 parameters
    Call(c.insert1, audioMasterAutomate, 2, 0, nullptr, 0.2f);
    ASSERT_EQ(Indices(c.Ball()->horizontalParams), std::vector<int>{2});
    EXPECT_STREQ(c.Ball()->horizontalParams[0]->name, "P2 (INSERT 1)");
    EXPECT_EQ(c.Ball()->horizontalParams[0]->target, 2);
    shell.ballCode = 3 | 4;
    Call(c.insert2, audioMasterAutomate, 0, 0, nullptr, 0.2f);
    EXPECT_STREQ(c.Ball()->verticalParams.back()->name, "P0 (INSERT 2)");
    // One redraw for each accepted report, including the repeated one: three from the instrument
    // and one from each insert. The two rejected reports add none.
    EXPECT_EQ(shell.ballRedraws, 5);

    shell.ballSelected = 1; // no such ball
    Call(c.insert2, audioMasterAutomate, 1, 0, nullptr, 0.2f);
    EXPECT_EQ(shell.ballRedraws, 5);
}

TEST(HostCallback, DrumReportsAndRecording)
{
    TestShell shell;
    Console c;
    CPlugin& inst = *c.strip->plugin;
    CParamEvent* rec = new CParamEvent;
    rec->index = 3;
    inst.params.PushBack(rec);

    // A drum report from the drum machine goes to the protocol only: step 3 of key 38 in pattern 5.
    inst.isDrums = 1;
    Call(c.instrument, audioMasterAutomate, 0x215303, 0, nullptr, 1.0f);
    ASSERT_EQ(c.strip->patterns[5]->notes.size(), 1u);
    EXPECT_EQ(c.strip->patterns[5]->notes[0]->key, 38);
    EXPECT_EQ(shell.pianoRollRedraws, 1);
    // Reset so that the count near the end of the test covers the pattern recording alone.
    shell.pianoRollRedraws = 0;
    // From anything else it reaches the recording step, where no record has such an index.
    inst.isDrums = 0;
    Call(c.instrument, audioMasterAutomate, 0x215304, 0, nullptr, 1.0f);
    EXPECT_EQ(c.strip->patterns[5]->notes.size(), 1u);

    // Recording off: touched only.
    Call(c.instrument, audioMasterAutomate, 3, 0, nullptr, 0.4f);
    EXPECT_EQ(rec->touched, 1);
    // Moves any waiting reports into the record's lists; without this call an empty list would
    // prove nothing.
    inst.TakeRecordedReports();
    EXPECT_TRUE(rec->songRecorded.empty());
    // Unknown parameter: nothing at all.
    rec->touched = 0;
    Call(c.instrument, audioMasterAutomate, 4, 0, nullptr, 0.4f);
    EXPECT_EQ(rec->touched, 0);

    // Song mode, recording on: two reports at one position record one point.
    c.audio->songMode = 1.0f;
    c.audio->recordAutomation = 1.0f;
    c.audio->sampleRate = 48000;
    c.audio->songStep = 6;
    c.audio->samplesToNextStep = 3000;
    Call(c.instrument, audioMasterAutomate, 3, 0, nullptr, 0.4f);
    // The position has not moved since the previous report, so this one is dropped and the point
    // keeps the first value, 0.4.
    Call(c.instrument, audioMasterAutomate, 3, 0, nullptr, 0.5f);
    inst.TakeRecordedReports();
    ASSERT_EQ(rec->songRecorded.size(), 1u);
    // Step 6 plus half a step, as 3000 of the 6000 samples in a step remain.
    EXPECT_FLOAT_EQ(rec->songRecorded[0]->time, 6.5f);
    EXPECT_FLOAT_EQ(rec->songRecorded[0]->value, 0.4f);
    EXPECT_EQ(shell.paramEventRedraws, 2);

    // Pattern mode records into the playing pattern, timed from the pattern start.
    c.audio->songMode = 0.0f;
    c.strip->playingPattern = 5;
    // 1000 ms at 120 bpm is 2 beats, or 8 steps. The tolerance of 0.2 steps below allows 25 ms for
    // the time that passes before the report.
    c.audio->patternStartTime = HostTimeMs() - 1000; // 8 steps at 120 bpm, 4 steps per beat
    Call(c.instrument, audioMasterAutomate, 3, 0, nullptr, 0.9f);
    inst.TakeRecordedReports();
    ASSERT_EQ(rec->patternRecorded[5].size(), 1u);
    EXPECT_NEAR(rec->patternRecorded[5][0]->time, 8.0f, 0.2f);
    // Follows the time of the recorded point; BuildEventLists uses it as the end of the range to
    // replace.
    EXPECT_NEAR(rec->recordedUntil, 8.0f, 0.2f);
    EXPECT_EQ(shell.pianoRollRedraws, 1);
    // A report from a send effect (no strip) in pattern mode records nothing.
    CParamEvent* sendRec = new CParamEvent;
    sendRec->index = 0;
    c.audio->sendEffects[0]->params.PushBack(sendRec);
    Call(c.send, audioMasterAutomate, 0, 0, nullptr, 0.9f);
    c.audio->sendEffects[0]->TakeRecordedReports();
    // Touching does not depend on a strip; only the pattern recording needs one, to know which
    // pattern is playing.
    EXPECT_EQ(sendRec->touched, 1);
    for (auto& list : sendRec->patternRecorded)
        EXPECT_TRUE(list.empty());
}
