/*
 * Checks the engine's gain tables, time search, transport state and MIDI queues, and how data
 * passes between the GUI thread and the audio thread. Tests of plain values build their own
 * objects, while the Engine tests work on the audio object of the fixture. In the threaded tests a
 * second thread plays the audio thread, calling BeginRenderBlock, Tick and EndRenderBlock in that
 * order and skipping the block when BeginRenderBlock refuses it. The main thread acts as the GUI
 * thread: it changes the strip list under a CRenderHoldOff, edits notes without one, and frees
 * replaced memory through CollectRetired.
 */
#include "EngineFixture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <cstring>
#include <thread>

#include "host/engine/ParamEvent.h"

using Engine = EngineFixture;

// The case list pins both ends of each table and both sides of each join. Entries 63 and 64 of the
// send table, for example, both lie at 0.25, one reached from each piece. A tolerance of 0 asks
// for the exact value.
TEST(GainTables, EntriesAndJoins)
{
    CAudio audio;
    struct Case {
        const float* table;
        int index;
        float value;
        float tolerance;
    } cases[] = {
        {audio.sendGainTable, 0, 1e-6f, 0},      {audio.stripGainTable, 0, 1e-6f, 0},
        {audio.crossfadeTable, 0, 1e-6f, 0},     {audio.sendGainTable, 127, 1.0f, 0},
        {audio.stripGainTable, 127, 2.0f, 0},    {audio.crossfadeTable, 127, 1.0f, 0},
        {audio.sendGainTable, 63, 0.25f, 1e-7f}, {audio.sendGainTable, 64, 0.25f, 2e-6f},
        {audio.stripGainTable, 63, 0.25f, 1e-7f}, {audio.stripGainTable, 64, 0.25f, 2e-5f},
        {audio.crossfadeTable, 31, 0.1767767f, 1e-6f}, {audio.crossfadeTable, 32, 0.1767767f, 2e-4f},
        {audio.crossfadeTable, 63, 0.7071068f, 1e-6f}, {audio.crossfadeTable, 64, 0.7071068f, 2e-4f},
        {audio.sendGainTable, 1, 0.0010664f, 1e-7f},     {audio.crossfadeTable, 1, 0.0044174f, 1e-6f},
    };
    for (const Case& c : cases) {
        if (c.tolerance == 0)
            EXPECT_EQ(c.table[c.index], c.value) << c.index;
        else
            EXPECT_NEAR(c.table[c.index], c.value, c.tolerance) << c.index;
    }
    // The slack of 1e-6 lets neighbours at a join be equal but for rounding, while a larger fall
    // fails.
    for (int i = 2; i < 128; ++i) {
        // the pieces join without a step
        EXPECT_GT(audio.sendGainTable[i], audio.sendGainTable[i - 1] - 1e-6f) << i;
        EXPECT_GT(audio.stripGainTable[i], audio.stripGainTable[i - 1] - 1e-6f) << i;
        EXPECT_GT(audio.crossfadeTable[i], audio.crossfadeTable[i - 1] - 1e-6f) << i;
    }
}

TEST(FindTimeIndex, ModesAndEdges)
{
    std::vector<CEventPoint*> empty;
    // An empty list gives 0 in all four modes, so a caller must check for emptiness before using
    // the result as an index.
    for (bool last : {false, true})
        for (bool insert : {false, true})
            EXPECT_EQ(FindTimeIndex(empty, 1.0f, last, insert), 0);

    std::vector<CEventPoint> points = {{1, 0}, {2, 0}, {2, 0}, {3, 0}};
    std::vector<CEventPoint*> list;
    for (CEventPoint& p : points)
        list.push_back(&p);
    struct Case {
        float t;
        // With times 1, 2, 2, 3, insert is the first index whose time is not below t, and 4 means
        // append. Plain is the same but held to the last element, so 5.0 gives 3. Last is the last
        // index whose time is not above t, so 2.0 gives 2, and 0 when there is none.
        int insert, plain, last;
    } cases[] = {
        {2.0f, 1, 1, 2}, {0.5f, 0, 0, 0}, {5.0f, 4, 3, 3}, {1.0f, 0, 0, 0}, {3.0f, 3, 3, 3}, {2.5f, 3, 3, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindTimeIndex(list, c.t, false, true), c.insert) << c.t;
        EXPECT_EQ(FindTimeIndex(list, c.t, false, false), c.plain) << c.t;
        EXPECT_EQ(FindTimeIndex(list, c.t, true, false), c.last) << c.t;
    }
    // Against a plain lower bound over longer lists.
    std::vector<CEventPoint> many;
    // Integer division makes runs of three equal times, 0, 0, 0, 1, 1, 1 and so on, with a single
    // 12 at the end.
    for (int i = 0; i < 37; ++i)
        many.push_back({(float)(i / 3), 0});
    // The pointers are taken only once many is complete, since growing the vector would move its
    // points.
    std::vector<CEventPoint*> manyList;
    for (CEventPoint& p : many)
        manyList.push_back(&p);
    // Half steps from -1 to 13.5 fall before the first time, on times, between them and after the
    // last.
    for (float t = -1.0f; t < 14.0f; t += 0.5f) {
        int lower = 0;
        while (lower < (int)many.size() && many[(size_t)lower].time < t)
            ++lower;
        EXPECT_EQ(FindTimeIndex(manyList, t, false, true), lower) << t;
    }
}

TEST_F(Engine, PlayPositionInSteps)
{
    audio.sampleRate = 48000;
    audio.songStep = 7;
    struct Case {
        int toNext;
        float steps;
    } cases[] = {{3000, 7.5f}, {0, 8.0f}, {6000, 7.0f}, {1500, 7.75f}};
    // A step lasts 6000 samples here, 48000 * 60 / 120 / 4. The position is songStep + 1 less the
    // part still to come, so 3000 samples left give 8 - 0.5 = 7.5.
    for (const Case& c : cases) {
        audio.samplesToNextStep = c.toNext;
        EXPECT_FLOAT_EQ(GetPlayPositionSteps(), c.steps) << c.toNext;
    }
    audio.tempo = 0.0f; // held to the tempo range, never a division by zero
    EXPECT_TRUE(std::isfinite(GetPlayPositionSteps()));
}

TEST_F(Engine, TimeInfoForPlugins)
{
    // Plug-ins read this record as raw memory, so its size must match the binary interface.
    static_assert(sizeof(VstTimeInfo) == 88);
    // The millisecond count lies above the signed 32-bit range, so treating it as signed would
    // turn the nanoseconds negative.
    SetHostTimeSource([]() -> uint32_t { return 4000000000u; });
    CInstrument* s = AddStrip();
    audio.sampleRate = 44100;
    audio.tempo = 120.0f;
    audio.samplePosition = 88200;
    audio.beatsPerBar = 3;
    audio.stepsPerBeat = 4;
    // Cleared so that the first query starts without the transport-changed bit, bit 0 of the
    // flags.
    s->plugin->transportChanged = 0;

    VstTimeInfo* info = audio.GetTimeInfo(s->plugin);
    // These bits mark nanoseconds, quarter-note position, tempo, time signature and clock as
    // valid. The bar start is not marked, and its field stays 0.
    EXPECT_EQ(info->flags, 0xA700);
    EXPECT_EQ(info->samplePos, 88200.0);
    EXPECT_EQ(info->sampleRate, 44100.0);
    EXPECT_EQ(info->tempo, 120.0);
    // 88200 samples at 44100 Hz are 2 seconds, which is 4 quarter notes at 120 beats a minute.
    EXPECT_EQ(info->ppqPos, 4.0);
    EXPECT_EQ(info->nanoSeconds, 4000000000.0 * 1000000.0);
    EXPECT_EQ(info->timeSigNumerator, 3);
    EXPECT_EQ(info->timeSigDenominator, 4);
    EXPECT_EQ(info->barStartPos, 0.0);
    EXPECT_EQ(info->samplesToNextClock, 0);

    audio.FlagPluginsForReset();
    // The changed bit is delivered once: the first query after a reset reports it and clears it
    // for that plug-in, so the second no longer has it.
    EXPECT_EQ(audio.GetTimeInfo(s->plugin)->flags, 0xA701);
    EXPECT_EQ(audio.GetTimeInfo(s->plugin)->flags, 0xA700);
    audio.playing = 1.0f;
    EXPECT_EQ(audio.GetTimeInfo(s->plugin)->flags, 0xA702);
    audio.FlagPluginsForReset();
    // A query without a plug-in reports that the transport is playing, bit 1, but not the changed
    // bit. It does not use up the bit held for the send effects and master inserts below.
    EXPECT_EQ(audio.GetTimeInfo(nullptr)->flags, 0xA702);
    EXPECT_EQ(audio.GetTimeInfo(audio.sendEffects[3])->flags, 0xA703);
    EXPECT_EQ(audio.GetTimeInfo(audio.masterInserts[1])->flags, 0xA703);
    EXPECT_EQ(audio.GetTimeInfo(s->inserts[0])->flags & 1, 1); // inserts are not flagged by the reset
    // Takes the fixed clock away again so that it does not outlast this test.
    SetHostTimeSource(nullptr);

    // Another thread fills its own record.
    VstTimeInfo* mine = audio.GetTimeInfo(nullptr);
    VstTimeInfo* other = nullptr;
    std::thread t([&] { other = audio.GetTimeInfo(nullptr); });
    t.join();
    // Only the addresses are compared, because the thread that owned the other record has already
    // ended.
    EXPECT_NE(mine, other);
}

// The start is the highest current step among the other strips in a pattern mode, plus 1, modulo
// the new pattern's step count. Steps 5 and 9 give 10, and step 5 against a 4-step pattern gives 6
// % 4 = 2. The strip at step 12 is left out because its mode is off.
TEST_F(Engine, LongestPatternGivesTheStartOfAnAppendedStrip)
{
    struct Case {
        std::vector<std::pair<int, bool>> others; // current step, has a pattern mode
        int steps;                                 // of the new strip's playing pattern
        int start;
    } cases[] = {
        {{}, 16, 0},
        {{{5, false}}, 16, 0},
        {{{5, true}}, 16, 6},
        {{{5, true}, {9, true}, {12, false}}, 16, 10},
        {{{15, true}}, 16, 0},
        {{{5, true}}, 4, 2},
        {{{-1, true}}, 8, 0},
        {{{7, true}}, 0, 0}, // a step count of 0 is held to 1
    };
    for (const Case& c : cases) {
        // The list holds raw pointers, so the strips of the previous case are deleted before it is
        // cleared.
        for (CInstrument* s : audio.instruments)
            delete s;
        audio.instruments.clear();
        for (auto [step, mode] : c.others) {
            CInstrument* s = new CInstrument;
            s->currentStep = step;
            s->loopMode = mode ? 1.0f : 0.0f;
            audio.instruments.push_back(s);
        }
        // The new strip goes in last, as the function works out the start for the strip at the end
        // of the list.
        CInstrument* added = new CInstrument;
        added->patterns[0]->stepCount = c.steps;
        audio.instruments.push_back(added);
        EXPECT_EQ(audio.FindLongestPattern(), c.start);
    }
    for (CInstrument* s : audio.instruments)
        delete s;
    audio.instruments.clear();
}

TEST(EngineObject, Construction)
{
    CAudio audio;
    EXPECT_EQ(audio.sendEffects.size(), 4u);
    for (CPlugin* p : audio.sendEffects)
        EXPECT_NE(p, nullptr);
    EXPECT_NE(audio.masterInserts[0], nullptr);
    EXPECT_NE(audio.masterInserts[1], nullptr);
    EXPECT_EQ(audio.songMode, 1.0f);
    EXPECT_EQ(audio.loopEnd, 4);
    EXPECT_EQ(audio.songLength, 256);
    EXPECT_EQ(audio.tempo, 120.0f);
    EXPECT_EQ(audio.masterLevel, 127.0f);
    EXPECT_EQ(audio.detectorBusy, 1);
    // Room for 100 strips is reserved, so adding strips up to that number does not move the array.
    EXPECT_GE(audio.instruments.capacity(), 100u);
}

TEST(EngineValues, Clamps)
{
    struct Case {
        float in, out;
    } tempos[] = {{120, 120}, {0, 10}, {-3, 10}, {500, 240}, {10, 10}, {240, 240}};
    for (const Case& c : tempos)
        EXPECT_EQ(ClampTempo(c.in), c.out) << c.in;
    // NaN and infinity have no usable nearest bound and fall back to 120, while finite tempos are
    // held to 10 to 240.
    EXPECT_EQ(ClampTempo(std::nanf("")), 120.0f);
    EXPECT_EQ(ClampTempo(-std::numeric_limits<float>::infinity()), 120.0f);
    EXPECT_EQ(ClampStepCount(0), 1);
    EXPECT_EQ(ClampStepCount(-40), 1);
    EXPECT_EQ(ClampStepCount(16384), 16384);
    EXPECT_EQ(ClampStepCount(16385), 16384);
    EXPECT_TRUE(IsPatternIndex(0));
    EXPECT_TRUE(IsPatternIndex(15));
    EXPECT_FALSE(IsPatternIndex(16));
    EXPECT_FALSE(IsPatternIndex(-1));
}

TEST_F(Engine, TransportClearOfDelayedNotes)
{
    // The note is due in 5000 samples, far beyond the 64-frame tick, so only the clear request can
    // empty the list.
    audio.delayedNotes.push_back(CDelayedNote(nullptr, 60, 100, 5000));
    audio.running = 1; // an audio thread runs: the tick empties the list at its start
    audio.RequestClearDelayedNotes();
    EXPECT_EQ(audio.delayedNotes.size(), 1u);
    audio.Tick(64);
    EXPECT_TRUE(audio.delayedNotes.empty());
    audio.delayedNotes.push_back(CDelayedNote(nullptr, 60, 100, 5000));
    // With no audio thread running, no tick would act on the request, so the list is emptied at
    // once.
    audio.running = 0;
    audio.RequestClearDelayedNotes();
    EXPECT_TRUE(audio.delayedNotes.empty());
}

TEST_F(Engine, QueueMidiEventBuildsTheEventAndDropsWhenFull)
{
    CInstrument* s = AddStrip();
    // The last argument picks the queue: false fills midiEvents, true fills liveEvents.
    QueueMidiEvent(s->plugin, 0xB0, 123, 0, 7, false);
    ASSERT_EQ(s->plugin->midiEvents.size(), 1u);
    const VstMidiEvent& e = s->plugin->midiEvents[0];
    EXPECT_EQ(e.type, kVstMidiType);
    EXPECT_EQ(e.byteSize, 32);
    EXPECT_EQ(e.deltaFrames, 7);
    EXPECT_EQ(e.flags, 1);
    // midiData holds plain char, which may be signed, so 0xB0 would compare as a negative number
    // without the cast.
    EXPECT_EQ((uint8_t)e.midiData[0], 0xB0);
    EXPECT_EQ((uint8_t)e.midiData[1], 123);
    EXPECT_EQ(e.midiData[3], 0);
    for (int i = 0; i < 2500; ++i)
        QueueMidiEvent(s->plugin, 0x90, 60, 100, i, true);
    // Of 2500 events the first 2000 stay and the later ones are dropped, so the last one kept has
    // offset 1999.
    EXPECT_EQ(s->plugin->liveEvents.size(), 2000u);
    EXPECT_EQ(s->plugin->liveEvents.back().deltaFrames, 1999);
    // A null plug-in and one with no effect loaded are both ignored.
    QueueMidiEvent(nullptr, 0x90, 60, 100, 0, false);
    CPlugin empty;
    QueueMidiEvent(&empty, 0x90, 60, 100, 0, false);
    EXPECT_TRUE(empty.midiEvents.empty());
}

// No block renders while a structural change holds the render off: the GUI thread adds and
// removes strips under the hold-off while an audio thread renders blocks as fast as it can.
TEST_F(Engine, HoldOffKeepsBlocksOutOfStructuralChanges)
{
    std::atomic<bool> changing{false};
    std::atomic<bool> stop{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> blocks{0};
    std::atomic<int> silent{0};
    CInstrument* first = AddStrip();
    first->patterns[0]->AddNote(0.0f, 0.5f, 60, 100);
    audio.playing = 1.0f;

    std::thread audioThread([&] {
        while (!stop.load()) {
            // A refused block must touch nothing of the engine and must not call EndRenderBlock.
            if (!audio.BeginRenderBlock()) {
                ++silent;
                continue;
            }
            // The flag is read before and after the tick, so a change that starts in the middle of
            // a block is caught too.
            if (changing.load())
                ++overlaps;
            audio.Tick(64);
            // No plug-in renders here to use up the events, so they are cleared before they fill
            // the queue. The walk over the strips must stay inside the block, as the list may
            // change once it ends.
            for (CInstrument* s : audio.instruments)
                s->plugin->midiEvents.clear();
            if (changing.load())
                ++overlaps;
            audio.EndRenderBlock();
            ++blocks;
        }
    });
    for (int i = 0; i < 300; ++i) {
        {
            // The hold-off lasts for this inner scope only. Were it still held during the wait
            // below, no block could run and the wait would last until its deadline.
            CRenderHoldOff hold(&audio);
            changing = true;
            // The list grows to four strips, after which passes alternate between removing the
            // last and adding one.
            if (audio.instruments.size() < 4) {
                CInstrument* s = new CInstrument;
                s->plugin->effect = first->plugin->effect;
                s->plugin->loaded = 1;
                s->patterns[0]->AddNote(0.0f, 0.5f, 61, 100);
                audio.instruments.push_back(s);
            } else {
                CInstrument* s = audio.instruments.back();
                audio.instruments.pop_back();
                audio.delayedNotes.clear(); // they may hold notes for the removed plug-in
                // The strip only borrowed the effect of first, so the pointer is taken out before
                // the strip is deleted.
                s->plugin->effect = nullptr;
                delete s;
            }
            changing = false;
        }
        if (i % 10 == 0) { // let blocks run between changes, whatever the machine's load
            int seen = blocks.load();
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (blocks.load() == seen && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    stop = true;
    audioThread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_GT(blocks.load(), 0);
    // Each hold-off must have undone its own count, or rendering would stay blocked.
    EXPECT_EQ(audio.suspendCount.load(), 0);
}

// Notes edited by the GUI thread while the audio thread plays them: the old lists are freed only
// after the block that may read them (AddressSanitizer would report a read of freed memory).
TEST_F(Engine, EditsDuringPlaybackFreeNothingABlockStillReads)
{
    CInstrument* s = AddStrip();
    CPattern* p = s->patterns[0];
    p->stepCount = 1;
    // At 120 beats a minute there are 8 steps a second, so 512 Hz gives 64 samples a step. With a
    // one-step pattern the notes come round again in each block.
    audio.sampleRate = 64 * 4 * 2; // a step per 64-frame block
    audio.playing = 1.0f;
    std::atomic<bool> stop{false};
    std::thread audioThread([&] {
        while (!stop.load()) {
            if (!audio.BeginRenderBlock())
                continue;
            audio.Tick(64);
            s->plugin->midiEvents.clear();
            audio.EndRenderBlock();
        }
    });
    for (int i = 0; i < 3000; ++i) {
        p->AddNote((float)(i % 3) * 0.3f, 0.2f, 40 + i % 20, 100);
        // Keeps the list at 12 notes or fewer and takes out the oldest, which a running block may
        // still be reading.
        if (p->notes.size() > 12)
            p->notes.Erase(0);
        // Collecting only now and then lets retired lists pile up and puts the freeing in the
        // middle of running blocks.
        if (i % 50 == 0)
            CollectRetired();
    }
    stop = true;
    audioThread.join();
    CollectRetired();
    // Nothing renders after the join, so a single collection must free whatever is left.
    EXPECT_EQ(RetiredPending(), 0u);
}

TEST_F(Engine, RetiredMemoryWaitsForTheRunningBlock)
{
    // Static, so that the deleter can count without a capture and still convert to a plain
    // function pointer.
    static std::atomic<int> freed{0};
    freed = 0;
    auto del = [](void*) { ++freed; };
    // The deleter only counts and frees nothing, so the same token can be retired several times.
    int token = 0;
    // Phase 1 says the block is open, 2 that the main thread has made its checks, and 3 that the
    // block has ended. This fixes the order of the two threads without relying on timing.
    std::atomic<int> phase{0};
    std::thread audioThread([&] {
        ASSERT_TRUE(audio.BeginRenderBlock());
        phase = 1;
        while (phase.load() != 2)
            std::this_thread::yield();
        RetireLater(&token, del); // the audio thread's own retirement goes to the GUI thread
        audio.EndRenderBlock();
        phase = 3;
    });
    while (phase.load() != 1)
        std::this_thread::yield();
    RetireLater(&token, del); // a block is running: kept
    CollectRetired();
    EXPECT_EQ(freed.load(), 0);
    EXPECT_EQ(RetiredPending(), 1u);
    phase = 2;
    while (phase.load() != 3)
        std::this_thread::yield();
    audioThread.join();
    EXPECT_EQ(freed.load(), 0); // nothing is freed on the audio thread
    // Frees both the main thread's retirement and the one the audio thread made.
    CollectRetired();
    EXPECT_EQ(freed.load(), 2);
    RetireLater(&token, del); // nothing renders: freed at once
    EXPECT_EQ(freed.load(), 3);
    audio.suspendCount = 1; // a held-off block does not count as running
    EXPECT_FALSE(audio.BeginRenderBlock());
    // A refused block must leave the busy mark at 0, or memory retired during a hold-off would go
    // on waiting.
    EXPECT_EQ(audio.renderBusy.load(), 0);
    audio.suspendCount = 0;
}

TEST(SwapList, EditsPublishNewVectorsAndKeepOwnership)
{
    CSwapList<CEventPoint> list;
    list.PushBack(new CEventPoint(1, 1));
    list.PushBack(new CEventPoint(3, 3));
    list.Insert(1, new CEventPoint(2, 2));
    list.Insert(99, new CEventPoint(4, 4)); // past the end: appended
    // Kept only to compare addresses. The next edit replaces this vector, so it must not be read
    // afterwards.
    const std::vector<CEventPoint*>* before = &list.Items();
    CEventPoint* kept = list[0];
    // Take hands the record to the caller, who must delete it. An index past the end gives null.
    CEventPoint* taken = list.Take(3);
    EXPECT_NE(&list.Items(), before); // a new vector was published
    EXPECT_EQ(taken->time, 4.0f);
    delete taken;
    EXPECT_EQ(list.Take(10), nullptr);
    // Reassigning with some of the same records keeps those alive.
    std::vector<CEventPoint*> next = {kept, new CEventPoint(5, 5)};
    // The record kept passes into the new contents, while those with times 2 and 3 are dropped and
    // remain the list's to free.
    list.Assign(next);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->time, 1.0f);
    EXPECT_EQ(list[1]->time, 5.0f);
    list.Edit([](std::vector<CEventPoint*>& v) { std::reverse(v.begin(), v.end()); });
    EXPECT_EQ(list.front()->time, 5.0f);
    list.Clear();
    EXPECT_TRUE(list.empty());
}

TEST(HandoffQueue, DropsWhenFullAndKeepsOrder)
{
    CHandoffQueue<int, 4> q;
    // All four places can be used. Pushes 4 and 5 return false and leave the queued values as they
    // are.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(q.Push(i), i < 4);
    int v = -1;
    std::vector<int> out;
    while (q.Pop(v))
        out.push_back(v);
    EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 3}));
    // Once drained, the queue takes values again, so its places are reused.
    EXPECT_TRUE(q.Push(9));
    EXPECT_EQ(q.Count(), 1u);
}
