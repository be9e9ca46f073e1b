/*
 * Drives the audio clock block by block on a small engine and checks at which absolute frame its
 * note events come out. A typical test puts notes in a strip's pattern, sets the transport fields
 * of `audio`, calls Run and compares what was collected in `sent`. At the fixture's rate one step
 * is 1000 frames, so a note at step n is expected at n * 1000 + 2: note-ons go out two frames
 * late, ordinary note-offs do not. Run works in whole blocks and `now` grows from call to call, so
 * frames count on across several Runs.
 */
#include "EngineFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

using Clock = EngineFixture;

// The step length is rate * 60 / tempo / steps per beat with the fraction cut off: 44100 * 60 /
// 120 / 4 = 5512.5 gives 5512. Tempos of 0 and -5 give the length for 10 bpm, 1e9 the one for 240
// and NaN the one for 120; zero steps per beat count as one. A rate of 0 yields 0, which users of
// the result have to cope with.
TEST_F(Clock, SamplesPerStepTruncates)
{
    struct Case {
        int rate, stepsPerBeat;
        float tempo;
        int sps;
    } cases[] = {
        {44100, 4, 120.0f, 5512}, {48000, 4, 120.0f, 6000}, {8000, 4, 120.0f, 1000},
        // outside values are held to what the engine can use
        {44100, 4, 0.0f, 66150},  {44100, 4, -5.0f, 66150}, {44100, 4, std::nanf(""), 5512},
        {44100, 4, 1e9f, 2756},   {44100, 0, 120.0f, 22050}, {0, 4, 120.0f, 0},
    };
    for (const Case& c : cases) {
        audio.sampleRate = c.rate;
        audio.stepsPerBeat = c.stepsPerBeat;
        audio.tempo = c.tempo;
        EXPECT_EQ(audio.SamplesPerStep(), c.sps) << c.rate << " " << c.stepsPerBeat << " " << c.tempo;
    }
}

TEST_F(Clock, CountdownAndDrift)
{
    audio.sampleRate = 44100;
    audio.playing = 1.0f;
    audio.samplesToNextStep = 5000;
    audio.Tick(2048);
    EXPECT_EQ(audio.samplesToNextStep, 2952);

    // 100 steps of 5512 samples: 50 samples behind the exact spacing.
    audio.samplesToNextStep = 0;
    audio.songMode = 1.0f;
    audio.songStep = 0;
    int64_t frames = 0;
    // With the countdown at 0 the first one-frame Tick already plays step 0 and raises songStep to
    // 1. So songStep reaches 100 after 99 full step lengths, and the + 1 below is the frame of
    // that last Tick.
    while (audio.songStep < 100) {
        audio.Tick(1);
        ++frames;
    }
    EXPECT_EQ(frames, 99 * 5512 + 1);
}

TEST_F(Clock, SwingAndLengthsLandOnTheirFrames)
{
    CInstrument* s = AddStrip();
    s->swing = 0.5f;
    CPattern* p = s->patterns[0];
    p->AddNote(0.0f, 1.0f, 60, 100);  // step 0: on 0, off 1000
    p->AddNote(3.5f, 1.0f, 61, 90);   // odd step: 3000 + 500 + swing 500 = 4000, off 5000
    p->AddNote(5.0f, 0.0f, 62, 80);   // odd step, length 0: on 5500, off right after the note-on
    p->AddNote(2.0f, 40.0f, 63, 70);  // length cut to start + step count = 18 steps
    audio.playing = 1.0f;
    Run(16 * 1000, 512);

    // Ends are counted from the note's time without the 2 extra frames: key 61 starts at 4000 + 2
    // and ends at 4000 + 1000. A note of length 0 would end before it started, so its end moves to
    // 5502 + 1.
    struct Want {
        int key;
        int64_t on, off;
    } wants[] = {{60, 2, 1000}, {61, 4002, 5000}, {62, 5502, 5503}, {63, 2002, 2000 + 18000}};
    for (const Want& w : wants) {
        // The run covers 16384 frames, so the 16-step pattern has begun again and a key may sound
        // twice; only its first event is compared.
        bool seenOn = false;
        for (const SentEvent& e : Ons())
            if (e.key == w.key && !seenOn) {
                EXPECT_EQ(e.frame, w.on) << w.key;
                seenOn = true;
            }
        EXPECT_TRUE(seenOn) << w.key;
    }
    for (const Want& w : wants) {
        // Key 63 ends at 20000, past the frames that have run, so its note-off can't have been
        // sent.
        if (w.off >= now)
            continue;
        bool seenOff = false;
        for (const SentEvent& e : Offs())
            if (e.key == w.key && !seenOff) {
                EXPECT_EQ(e.frame, w.off) << w.key;
                seenOff = true;
            }
        EXPECT_TRUE(seenOff) << w.key;
    }
    EXPECT_EQ(Ons()[0].velocity, 100);
    ExpectOffsAfterOns();
}

TEST_F(Clock, ExampleOffsetsWithinOneBlock)
{
    // sps 1000, 100 samples to the boundary of step 3, swing 0.5.
    CInstrument* s = AddStrip();
    s->swing = 0.5f;
    s->patterns[0]->AddNote(3.5f, 1.0f, 64, 100);
    audio.samplesToNextStep = 100;
    // The note lies 100 + 500 (half a step) + 500 (swing) = 1100 frames ahead. The note-on adds 2,
    // the note-off comes one step later at 2100, and one block of 4096 holds both.
    audio.ScheduleStepNotes(s, s->patterns[0], 3, 1000, false);
    Run(4096, 4096); // transport stopped: only the delivery runs
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].status, 0x90);
    EXPECT_EQ(sent[0].delta, 1102);
    EXPECT_EQ(sent[1].status, 0x80);
    EXPECT_EQ(sent[1].delta, 2100);
}

TEST_F(Clock, NoteOnsAtTheBlockEdgeMoveToTheNextBlock)
{
    // Blocks of 1001 frames put step slots 999 and 1000 on the edges of the first block.
    CInstrument* s = AddStrip();
    for (int i = 0; i < 16; ++i)
        s->patterns[0]->AddNote((float)i, 0.0f, 40 + i, 100);
    audio.playing = 1.0f;
    // Changing block sizes move the step boundaries around inside the block. With blocks of 1 the
    // only valid delta is 0, so a note-on due two frames after its step has to be carried into a
    // later block; Run checks the range.
    for (int block : {1001, 999, 1002, 3, 2, 1})
        Run(16000, block);
    ExpectOffsAfterOns();
    EXPECT_GT(Ons().size(), 16u);
}

// Pattern k starts with key 50 + k, so the keys spell the order of the patterns. Chain mode goes
// to the next flagged pattern and wraps: flags 1 and 3 give 0, 1, 3, 1, 3. Random mode picks
// pattern draw / 2048: 9 is not flagged and is drawn again, 5 and 2 are taken, and a pattern may
// follow itself. Sixteen misses keep the current pattern.
TEST_F(Clock, PatternModes)
{
    struct Case {
        const char* name;
        float loop, chain, random;
        std::vector<int> flags;  // chain flags set
        std::vector<int> draws;  // random results
        std::vector<int> keys;   // first note of each pattern pass
    } cases[] = {
        {"loop", 1, 0, 0, {2}, {}, {50, 50, 50}},
        {"chain", 0, 1, 0, {1, 3}, {}, {50, 51, 53, 51, 53}},
        {"chain without flags replays", 0, 1, 0, {}, {}, {50, 50, 50}},
        {"random", 0, 0, 1, {2, 5}, {9 * 2048, 5 * 2048, 2 * 2048, 2 * 2048}, {50, 55, 52, 52}},
        {"random without hits keeps the pattern", 0, 0, 1, {7}, std::vector<int>(16, 2048), {50, 50}},
    };
    for (const Case& c : cases) {
        // gtest calls these two once per test, so each case calls them again for itself. They
        // leave `sent` and `now` alone, hence the two resets that follow.
        TearDown();
        SetUp();
        sent.clear();
        now = 0;
        CInstrument* s = AddStrip();
        s->loopMode = c.loop;
        s->chainMode = c.chain;
        s->randomMode = c.random;
        for (int f : c.flags)
            s->chainFlags[f] = 1;
        for (int d : c.draws)
            RandomQueue().push_back(d);
        for (int k = 0; k < 16; ++k) {
            s->patterns[k]->stepCount = 4;
            s->patterns[k]->AddNote(0.0f, 1.0f, 50 + k, 100);
        }
        audio.playing = 1.0f;
        // Stops before the next pass: four keys run 31 blocks, 15872 frames, and a fifth pass
        // would begin at 16000.
        Run((int64_t)c.keys.size() * 4000 - 500);
        EXPECT_EQ(OnKeys(), c.keys) << c.name;
    }
}

TEST_F(Clock, QueuedPatternSwitchesAtThePatternEnd)
{
    for (float loop : {1.0f, 0.0f}) { // a pattern mode, and a pattern that plays once
        TearDown();
        SetUp();
        sent.clear();
        now = 0;
        CInstrument* s = AddStrip();
        s->loopMode = loop;
        for (int k = 0; k < 3; ++k) {
            s->patterns[k]->stepCount = 4;
            for (int step = 0; step < 4; ++step)
                s->patterns[k]->AddNote((float)step, 0.5f, 60 + k * 10 + step, 100);
        }
        if (loop == 0.0f)
            s->restartStep = 0; // a pending start, as the pattern selector gives it
        audio.playing = 1.0f;
        // 1500 frames become three blocks, 1536 frames, so the switch is requested in mid-pattern;
        // steps 2 and 3 of pattern 0 must still sound first.
        Run(1500); // into step 1 of pattern 0
        s->queuedPattern = 2;
        Run(6000);
        std::vector<int> want = {60, 61, 62, 63, 80, 81, 82, 83};
        std::vector<int> keys = OnKeys();
        keys.resize(std::min(keys.size(), want.size()));
        EXPECT_EQ(keys, want) << "loop " << loop;
        EXPECT_EQ(s->playingPattern, 2);
        EXPECT_EQ(s->queuedPattern, -1);
    }
}

TEST_F(Clock, PatternThatPlaysOnceStopsAndExtendsTheStepLimit)
{
    CInstrument* s = AddStrip();
    s->loopMode = 0.0f;
    s->stepNumber = 4;
    s->patterns[0]->stepCount = 6;
    s->patterns[0]->AddNote(0.0f, 1.0f, 70, 100);
    s->restartStep = 0;
    audio.playing = 1.0f;
    // Long enough for a second pass at frame 6000, so a single key 70 shows that the pattern did
    // not repeat.
    Run(10000);
    EXPECT_EQ(OnKeys(), std::vector<int>{70});
    EXPECT_EQ(s->currentStep, -1);
    // The pattern has 6 steps against a limit of 4, and playing it raises the limit to 20. The
    // strip is also queued on extendedInstruments.
    EXPECT_EQ(s->stepNumber, 20);
    CInstrument* extended = nullptr;
    ASSERT_TRUE(audio.extendedInstruments.Pop(extended));
    EXPECT_EQ(extended, s);
}

TEST_F(Clock, SynchronizedStripWaitsForTheBar)
{
    CInstrument* a = AddStrip();
    a->patterns[0]->AddNote(0.0f, 0.5f, 30, 100);
    audio.playing = 1.0f;
    Run(5500); // a plays steps 0..5

    CInstrument* b = AddStrip();
    b->synchro = 1.0f;
    b->patterns[0]->stepCount = 4;
    for (int step = 0; step < 4; ++step)
        b->patterns[0]->AddNote((float)step, 0.5f, 90 + step, 100);
    // b keeps this position while it waits for the bar, which is why its first key is 92, step 2
    // of its own pattern, and not 90.
    b->currentStep = b->restartStep = audio.FindLongestPattern();
    Run(6000);
    std::vector<SentEvent> ons = Ons(b->plugin);
    ASSERT_FALSE(ons.empty());
    // b waits for the next bar of 4 steps (a's step 8) and starts where it was placed.
    EXPECT_EQ(ons[0].key, 92);
    EXPECT_EQ(ons[0].frame, 8000 + 2);
}

TEST_F(Clock, FollowsThePlaylistInSongMode)
{
    CInstrument* s = AddStrip();
    for (int k = 0; k < 3; ++k) {
        s->patterns[k]->stepCount = 4;
        s->patterns[k]->AddNote(0.0f, 1.0f, 40 + k, 100);
    }
    // The arguments are pattern, start step and repeat flag. Patterns 0 and 2 sound at steps 0 and
    // 4, steps 8 to 11 are silent, and pattern 1 sounds at 12, 16 and 20.
    s->playList.PushBack(new CPlayListBlock(0, 0, 0));
    s->playList.PushBack(new CPlayListBlock(2, 4, 0));
    s->playList.PushBack(new CPlayListBlock(1, 12, 1)); // repeats
    s->playList.PushBack(new CPlayListBlock(17, 8, 0)); // no such pattern: ignored
    s->playList.PushBack(new CPlayListBlock(-1, 8, 1)); // likewise
    audio.songMode = 1.0f;
    audio.playing = 1.0f;
    Run(24000 - 500);
    std::vector<int> want = {40, 42, 41, 41, 41};
    EXPECT_EQ(OnKeys(), want);
    EXPECT_EQ(audio.songStep, 24);
}

TEST_F(Clock, SongModeFallsSilentWithoutARepeatingBlock)
{
    CInstrument* s = AddStrip();
    s->patterns[0]->stepCount = 2;
    s->patterns[0]->AddNote(0.0f, 1.0f, 40, 100);
    s->playList.PushBack(new CPlayListBlock(0, 0, 0));
    audio.songMode = 1.0f;
    audio.playing = 1.0f;
    Run(8000);
    EXPECT_EQ(OnKeys(), std::vector<int>{40});
    EXPECT_EQ(s->currentStep, -1);
}

TEST_F(Clock, LoopWrapsAndFlushesPendingNotes)
{
    CInstrument* s = AddStrip();
    s->patterns[0]->stepCount = 16;
    for (int step = 0; step < 16; ++step)
        s->patterns[0]->AddNote((float)step + 0.75f, 3.0f, 20 + step, 100); // long notes cross the jump
    s->playList.PushBack(new CPlayListBlock(0, 0, 1));
    audio.songMode = 1.0f;
    audio.loopOn = 1.0f;
    audio.loopStart = 4;
    audio.loopEnd = 8;
    audio.playing = 1.0f;
    std::vector<int> steps;
    // One block per step, so songStep is read once after each. It has already moved on by then,
    // hence at least 1, and it may stand at loopEnd but not beyond.
    for (int i = 0; i < 40; ++i) {
        Run(1000, 1000);
        steps.push_back(audio.songStep);
    }
    for (int st : steps) {
        EXPECT_GE(st, 1);
        EXPECT_LE(st, 8);
    }
    // After the first pass only steps 4..7 sound.
    std::vector<int> keys = OnKeys();
    for (size_t i = 8; i < keys.size(); ++i) {
        EXPECT_GE(keys[i], 24);
        EXPECT_LE(keys[i], 27);
    }
    EXPECT_EQ(audio.eventEditorRedraw.load(), 1);
    // Every note that started also ended (the jump sends what is pending).
    Run(8000, 1000);
    // A stopped transport still delivers what is pending, and 8000 frames outlast the 3 steps of a
    // note. Only after that can the counts of note-ons and note-offs match.
    audio.playing = 0.0f;
    Run(8000, 1000);
    EXPECT_EQ(Ons().size(), Offs().size());
    ExpectOffsAfterOns();
}

TEST_F(Clock, RandomBallsMoveOnTheirPeriodInPatternModeOnly)
{
    CInstrument* s = AddStrip();
    CBall* ball = s->balls[0];
    ball->randomRate = 3.0f; // every 4 steps
    CParamEvent* level = new CParamEvent;
    level->target = CParamEvent::kTargetMix;
    level->index = 0;
    level->minimum = 0.0f;
    level->maximum = 128.0f;
    ball->horizontalParams.PushBack(level);
    CParamEvent* plug = new CParamEvent;
    plug->target = CParamEvent::kTargetPlugin;
    plug->index = 3;
    ball->verticalParams.PushBack(plug);
    // Filled only after both parameters exist: a new CParamEvent takes its colour from the same
    // random source and would use up draws.
    for (int i = 0; i < 64; ++i)
        RandomQueue().push_back(i * 512);
    audio.playing = 1.0f;
    Run(16000 - 500);
    // steps 0, 4, 8, 12: two draws each
    EXPECT_EQ(RandomQueue().size(), 64u - 8u);
    EXPECT_EQ(ball->x, 12.0f); // draw 6 of 64: 6 * 512 * 128 / 32768
    // 127 * 12 / 128 = 11.90625.
    EXPECT_FLOAT_EQ(s->level, 127.0f * 12.0f / 128.0f);
    EXPECT_EQ(effects.front().parameters.size(), 4u);
    EXPECT_EQ(effects.front().parameters.back().first, 3);
    EXPECT_EQ(s->ballMoved.load(), 1);

    audio.songMode = 1.0f;
    s->playList.PushBack(new CPlayListBlock(0, 0, 1));
    Run(16000);
    EXPECT_EQ(RandomQueue().size(), 56u);
}

TEST_F(Clock, PreviewRestCancelsOnlyThisStripsPendingNotes)
{
    CInstrument* a = AddStrip();
    CInstrument* b = AddStrip();
    a->patterns[0]->AddNote(0.0f, 8.0f, 60, 100); // a long note of a
    b->patterns[0]->AddNote(0.0f, 8.0f, 60, 100); // the same key on b
    b->patterns[0]->AddNote(2.5f, 1.0f, 60, 100); // pending on b when the rest comes
    // Both strips hold key 60, so a cancel by key alone would also cut a's note. The rest ends b's
    // sounding note at 2000 instead of 8000 and drops the note-on due at 2502.
    b->previewPattern->AddNote(2.0f, 1.0f, 60, 0); // a rest in b's preview at step 2
    audio.playing = 1.0f;
    Run(12000);
    // a's note ends at its own time; b's pending note-on at 2.5 never goes out, and b's
    // first note is ended at the rest.
    std::vector<SentEvent> offsA = Offs(a->plugin), offsB = Offs(b->plugin);
    ASSERT_FALSE(offsA.empty());
    EXPECT_EQ(offsA[0].frame, 8000);
    ASSERT_FALSE(offsB.empty());
    EXPECT_EQ(offsB[0].frame, 2000);
    std::vector<SentEvent> onsB = Ons(b->plugin);
    ASSERT_FALSE(onsB.empty());
    for (const SentEvent& e : onsB)
        EXPECT_NE(e.frame, 2502);
    ExpectOffsAfterOns();
}

TEST_F(Clock, OutsideValuesNeverReachAnIndexOrADivisor)
{
    CInstrument* s = AddStrip();
    s->patterns[0]->AddNote(0.0f, 1.0f, 60, 100);
    s->patterns[0]->AddNote(std::nanf(""), 1.0f, 61, 100);
    s->patterns[0]->AddNote(1.0f, std::numeric_limits<float>::infinity(), 62, 100);
    s->patterns[0]->AddNote(2.0f, 1.0f, 300, 500);
    s->patterns[0]->AddNote(3.0f, -4.0f, -3, 100);
    s->patterns[0]->AddNote(1e30f, 1.0f, 64, 100);
    CBall* ball = s->balls[0];
    struct Case {
        float tempo;
        int stepsPerBeat, beatsPerBar, stepCount, playing, queued;
        float rate, swing;
    } cases[] = {
        {0.0f, 4, 4, 0, 0, 99, -1.0f, 0.0f},
        {std::nanf(""), 0, 0, -5, 99, -7, 40.0f, 3.0f},
        {-120.0f, -3, -1, 1 << 30, -2, 16, std::nanf(""), std::nanf("")},
        {1e30f, 1 << 20, 1 << 30, 16384, 15, 0, 5.5f, -1.0f},
    };
    for (const Case& c : cases) {
        for (float mode : {0.0f, 1.0f}) {
            audio.tempo = c.tempo;
            audio.stepsPerBeat = c.stepsPerBeat;
            audio.beatsPerBar = c.beatsPerBar;
            audio.songMode = mode;
            s->patterns[0]->stepCount = c.stepCount;
            s->playingPattern = c.playing;
            s->queuedPattern = c.queued;
            s->chainMode = 1.0f;
            s->chainFlags[3] = 1;
            ball->randomRate = c.rate;
            s->swing = c.swing;
            s->playList.Clear();
            s->playList.PushBack(new CPlayListBlock(c.playing, -100, 1));
            s->playList.PushBack(new CPlayListBlock(0, 0, 1));
            s->playListCursor = 7;
            audio.playing = 1.0f;
            Run(20000, 4096);
            // A bad pattern number may stay as it was set, but if the clock replaces it, the new
            // value must be a real index.
            EXPECT_TRUE(s->playingPattern == c.playing || IsPatternIndex(s->playingPattern));
        }
    }
    // The transport is still on and the step length is now 0; Tick must return even though the
    // countdown can't be refilled with a positive number.
    audio.sampleRate = 0;
    Run(4096, 4096);
}

TEST_F(Clock, PianoRollStripTimesItsPatternAndPlaysDraggedNotes)
{
    SetHostTimeSource([]() -> uint32_t { return 100000u; });
    CInstrument* s = AddStrip();
    s->patterns[0]->AddNote(1.0f, 0.5f, 60, 100);
    audio.draggedNotes.PushBack(new CNote(1.25f, 0.25f, 72, 90)); // taken out of the pattern
    audio.draggedNotes.PushBack(new CNote(2.0f, 0.25f, 73, 90));
    audio.pianoRollStrip = s;
    audio.playing = 1.0f;
    Run(1500, 1500); // steps 0 and 1
    // Step 1 is heard at 1000 frames; step 0 of the pattern began at 0, plus five blocks of 512.
    EXPECT_EQ(audio.patternStartTime, 100000u + (uint32_t)((0 * 1000 + 512 * 5) / 8000));
    std::vector<SentEvent> ons = Ons();
    // Events are collected in the order they were queued, which need not be frame order once
    // dragged notes are mixed in.
    std::sort(ons.begin(), ons.end(), [](const SentEvent& a, const SentEvent& b) { return a.frame < b.frame; });
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].key, 60);
    EXPECT_EQ(ons[0].frame, 1000 + 2);
    EXPECT_EQ(ons[1].key, 72);
    EXPECT_EQ(ons[1].frame, 1250 + 2);
    EXPECT_EQ(ons[1].velocity, 90);
    // Another selected pattern: the dragged notes are not this pattern's.
    s->selectedPattern = 3;
    // Step 2 falls in these frames, where key 73 would sound if the selection had not changed.
    Run(1500, 1500);
    EXPECT_EQ(Ons().size(), 2u);
    // Drops the pointer before TearDown deletes the strip. The time source is reset by hand
    // because TearDown only resets the random source.
    audio.pianoRollStrip = nullptr;
    SetHostTimeSource(nullptr);
    ExpectOffsAfterOns();
}

TEST_F(Clock, DraggedNotesPlayWhileTheArpeggiatorRuns)
{
    SetHostTimeSource([]() -> uint32_t { return 100000u; });
    CInstrument* s = AddStrip();
    s->arpOn = 1.0f;
    s->keyboardOn = 1.0f; // no key held: the arpeggiator plays nothing
    audio.draggedNotes.PushBack(new CNote(1.25f, 0.25f, 72, 90));
    audio.pianoRollStrip = s;
    audio.playing = 1.0f;
    Run(1500, 1500);
    std::vector<SentEvent> ons = Ons();
    // The pattern is empty and no key is held, so this one note can only come from draggedNotes.
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].key, 72);
    EXPECT_EQ(ons[0].frame, 1250 + 2);
    audio.pianoRollStrip = nullptr;
    SetHostTimeSource(nullptr);
    ExpectOffsAfterOns();
}
