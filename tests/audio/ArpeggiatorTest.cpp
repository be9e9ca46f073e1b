/*
 * Drives the arpeggiator one sequencer step at a time and checks the notes it emits, with no
 * engine or plug-in around it. A Runner owns the strip state, the held keys and the output; its
 * Step hands them to ArpeggiatorStep, which reports notes through a callback that appends to out.
 * Countdown, position and direction live in the strip and carry over from step to step, so a
 * scenario takes a fresh Runner and sets its fields before the first step.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/engine/Arpeggiator.h"

namespace {

// The arpeggiator fields of a strip, with their construction values.
struct ArpStrip {
    float arpMode = 0, arpHole = 0, arpExt = 0, arpExtMode = 0, arpVelocity = 0, arpInterval = 0,
          arpGateTime = 0, arpTempo = 0;
    // With a direction of 1, a strip in down mode that was never restarted runs upwards first: 60
    // 64 67, then 67 64 60.
    int32_t arpCountdown = 0, arpNoteIndex = 0, arpExtStep = 0, arpRepeat = 0, arpDirection = 1;
};

struct Emitted {
    int32_t key, velocity, delay;
};

struct Runner {
    ArpStrip s;
    std::vector<int32_t> held{60, 64, 67};
    std::vector<Emitted> out;
    int (*random)() = [] { return 0; };

    void Step(int32_t sps = 5512, int32_t toNext = 0)
    {
        ArpeggiatorStep(s, held.data(), (int32_t)held.size(), sps, toNext, random,
                        [&](int32_t k, int32_t v, int32_t d) { out.push_back({k, v, d}); });
    }
    // The keys of the note-ons of count steps.
    std::vector<int32_t> Play(int count)
    {
        out.clear();
        for (int i = 0; i < count; ++i)
            Step();
        std::vector<int32_t> keys;
        // A played note leaves a note-on and a note-off of velocity 0, so the offs are dropped
        // here. A move that plays nothing adds no key, and the result can be shorter than count.
        for (const Emitted& e : out)
            if (e.velocity > 0)
                keys.push_back(e.key);
        return keys;
    }
};

using Keys = std::vector<int32_t>;

} // namespace

TEST(Arpeggiator, Sequences)
{
    struct Case {
        const char* name;
        float mode, extMode, ext, interval;
        bool restart;
        Keys expect;
    };
    const Case cases[] = {
        {"up", kArpUp, kArpExtRepeat, 0, 0, false, {60, 64, 67, 60, 64, 67, 60}},
        {"up-down", kArpUpDown, kArpExtRepeat, 0, 0, false, {60, 64, 67, 67, 64, 60, 60, 64}},
        {"down from construction", kArpDown, kArpExtRepeat, 0, 0, false, {60, 64, 67, 67, 64, 60, 67, 64, 60}},
        {"down after restart", kArpDown, kArpExtRepeat, 0, 0, true, {60, 67, 64, 60, 67}},
        {"repeat", kArpUp, kArpExtRepeat, 1, 12, false, {60, 72, 64, 76, 67, 79, 60}},
        {"rotate", kArpUp, kArpExtRotate, 1, 12, false, {60, 64, 67, 72, 76, 79, 60}},
        // EVOLUTION: keys after the repeat counter lag one extension step behind.
        {"evolution", kArpUp, kArpExtEvolution, 1, 12, false, {60, 64, 67, 72, 64, 67, 60, 64, 67, 72, 76, 67}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runner r;
        r.s.arpMode = c.mode;
        r.s.arpExtMode = c.extMode;
        r.s.arpExt = c.ext;
        r.s.arpInterval = c.interval;
        if (c.restart)
            RestartArpeggiator(r.s);
        Keys got = r.Play((int)c.expect.size());
        EXPECT_EQ(got, c.expect);
    }
}

TEST(Arpeggiator, TempoAndGate)
{
    Runner r;
    r.s.arpTempo = 2; // "1/4": a move every 4 steps, the first at once
    std::vector<int> playedAt;
    for (int step = 0; step < 12; ++step) {
        size_t before = r.out.size();
        r.Step();
        if (r.out.size() != before)
            playedAt.push_back(step);
    }
    EXPECT_EQ(playedAt, (std::vector<int>{0, 4, 8}));

    Runner g;
    g.s.arpGateTime = 1; // "1/2"
    // The next step is 100 samples away, so the note-on is due at 100 and the note-off half a step
    // later, at 100 + 5512 / 2 = 2856.
    g.Step(5512, 100);
    ASSERT_EQ(g.out.size(), 2u);
    EXPECT_EQ(g.out[0].velocity, 127);
    EXPECT_EQ(g.out[0].delay, 100);
    EXPECT_EQ(g.out[1].velocity, 0);
    EXPECT_EQ(g.out[1].delay - g.out[0].delay, 2756);
}

TEST(Arpeggiator, RandomRestsVelocityAndLimits)
{
    // Static because the lambda must convert to a plain function pointer and so can't capture.
    static unsigned seed = 1;
    auto lcg = [] {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) & 0x7FFF);
    };
    Runner r;
    r.random = lcg;
    r.held = {60, 64};
    r.s.arpMode = kArpRandom;
    r.s.arpHole = 8;
    int notes = 0;
    const int moves = 10000;
    for (int i = 0; i < moves; ++i) {
        size_t before = r.out.size();
        r.Step();
        notes += r.out.size() != before;
    }
    // Over 10000 moves at 0.2 the ratio has a standard deviation of about 0.004, so the tolerance
    // is five times that.
    EXPECT_NEAR(notes / (double)moves, 0.2, 0.02);

    // Velocity: RANDOM 1 spans 96..127, RANDOM 4 0..127.
    Runner v;
    // The top value of the generator above lands on the low end of the span. The second note-on is
    // out[2], since the first step left two entries.
    v.random = [] { return 32767; };
    v.s.arpVelocity = 1;
    v.Step();
    EXPECT_EQ(v.out[0].velocity, 96);
    v.s.arpVelocity = 4;
    v.Step();
    EXPECT_EQ(v.out[2].velocity, 0);

    // A note above 127 is skipped; the position still moves.
    Runner high;
    high.held = {120, 50};
    high.s.arpExt = 1;
    high.s.arpInterval = 12;
    // Four moves give three keys: 120 + 12 = 132 is skipped, while 50 + 12 = 62 plays.
    EXPECT_EQ(high.Play(4), (Keys{120, 50, 62}));

    // No held key: nothing plays, the countdown keeps running.
    Runner none;
    none.held.clear();
    none.s.arpTempo = 1;
    EXPECT_TRUE(none.Play(5).empty());
    EXPECT_GE(none.s.arpCountdown, 1);

    // Settings from a file beyond the panel's items are held within them.
    Runner wild;
    wild.s.arpTempo = 1e9f;
    wild.s.arpMode = -3;
    wild.s.arpGateTime = 99;
    wild.Step(1600);
    EXPECT_EQ(wild.s.arpCountdown, 16);
    // The gate is held at a sixteenth of a step, 1600 / 16 = 100 samples.
    EXPECT_EQ(wild.out[1].delay, 100);
}
