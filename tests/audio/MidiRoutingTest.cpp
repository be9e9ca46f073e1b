/*
 * Checks how MIDI input is routed to strips, and the queue that carries messages between threads.
 * A message built by Msg goes with a list of strip settings, a preset trigger and a clock into
 * CMidiRouter::Route, which calls back into a sink; Log turns those calls into text lines, so a
 * comparison covers both content and order. The router keeps notes still being recorded from one
 * call to the next, which is why the recording tests hold on to one router while the Route helper
 * makes a new one for each message. The queue is shared by the whole process, so its tests drain
 * it first.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/engine/MidiInput.h"

namespace {

// Records what routing does as text lines.
struct Log : IMidiRouteSink {
    std::vector<std::string> lines;
    // The implicit this counts as argument 1 for the attribute, so the format is argument 2 and
    // its values start at 3.
    void Add(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        char buf[128];
        va_list a;
        va_start(a, fmt);
        vsnprintf(buf, sizeof buf, fmt, a);
        va_end(a);
        lines.push_back(buf);
    }
    void QueueLive(int s, uint8_t st, uint8_t d1, uint8_t d2, uint32_t t) override
    {
        Add("live %d %02X %d %d @%u", s, st, d1, d2, t);
    }
    void KeyboardKey(int s, int32_t key, bool down) override { Add("kbd %d %d %s", s, key, down ? "down" : "up"); }
    void LearnKey(int s, int32_t state, int32_t key) override { Add("learn %d %d %d", s, state, key); }
    void BallController(int s, int32_t ch, int32_t cc, int32_t v) override { Add("ball %d ch%d cc%d %d", s, ch, cc, v); }
    void ProgramChange(int s, int32_t p) override { Add("program %d %d", s, p); }
    void RecordParam(int s, int32_t i, float t, float v) override { Add("param %d %d %.2f %.0f", s, i, t, v); }
    void RecordNote(int s, float start, float len, int32_t key, int32_t vel) override
    {
        Add("note %d %.2f %.2f %d %d", s, start, len, key, vel);
    }
    void PresetTrigger(int32_t p) override { Add("preset %d", p); }
    void Activity(int32_t v) override { Add("activity %d", v); }
};

MidiRouteStrip Strip(int32_t channel)
{
    // Channel numbers are offset: 0 is off, 1 is OMNI, and from 2 on the number is the low nibble
    // of the status plus 2. Status 0x90 therefore reaches a strip set to 2 but not one set to 3.
    MidiRouteStrip s;
    s.loaded = true;
    s.channel = channel;
    return s;
}

// Packs the bytes as a short MIDI message: status lowest, then the two data bytes. Msg(0x90, 60,
// 100) gives 0x643C90.
MidiInMessage Msg(uint32_t status, uint32_t d1, uint32_t d2, uint32_t time = 1000)
{
    return MakeMidiInMessage(status | (d1 << 8) | (d2 << 16), 0, time);
}

std::vector<std::string> Route(const MidiInMessage& m, const std::vector<MidiRouteStrip>& strips,
                               MidiPresetTrigger preset = {}, MidiRouteClock clock = {})
{
    // A new router has no open notes, so the result depends on this one message alone.
    CMidiRouter router;
    Log log;
    router.Route(m, strips, preset, clock, log);
    return log.lines;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(MidiRouting, ChannelsKeysAndMessageKinds)
{
    struct Case {
        const char* name;
        std::vector<MidiRouteStrip> strips;
        MidiInMessage m;
        Lines expect;
    };
    MidiRouteStrip ch2 = Strip(2), omni = Strip(1), ch3 = Strip(3), off = Strip(0), unloaded = Strip(1);
    unloaded.loaded = false;
    MidiRouteStrip up12 = Strip(1), down1 = Strip(1), noWheel = Strip(1), arp = Strip(1);
    up12.transpose = 12;
    down1.transpose = -1;
    noWheel.modWheel = false;
    arp.arpOn = true;
    MidiRouteStrip kbd = Strip(1);
    kbd.keyboardOn = true;
    // The first number in an expected line is the strip's index in the list. Controllers go to the
    // balls of both strips before the live event is sent. The 8.00 in the param lines is the time
    // in steps: a message at 1000 ms with 125 ms a step.
    const Case cases[] = {
        {"channel 1 reaches channel number 2 and OMNI", {ch2, omni, ch3, off, unloaded}, Msg(0x90, 60, 100),
         {"live 0 90 60 100 @1000", "live 1 90 60 100 @1000"}},
        {"key 126 passes", {omni}, Msg(0x90, 126, 1), {"live 0 90 126 1 @1000"}},
        {"key 127 (the upper bound) does not", {omni}, Msg(0x90, 127, 1), {}},
        {"transpose beyond 127", {up12}, Msg(0x90, 120, 1), {}},
        {"transpose below 0", {down1}, Msg(0x90, 0, 1), {}},
        {"note-off goes out as note-on velocity 0", {omni}, Msg(0x80, 60, 64), {"live 0 90 60 0 @1000"}},
        {"pitch bend keeps its most significant byte", {omni}, Msg(0xE0, 0x7F, 0x40),
         {"live 0 E0 0 64 @1000", "param 0 0 8.00 64"}},
        {"volume reaches only the balls", {omni}, Msg(0xB0, 7, 90), {"ball 0 ch2 cc7 90"}},
        {"modulation wheel", {omni, noWheel}, Msg(0xB0, 1, 90),
         {"ball 0 ch2 cc1 90", "ball 1 ch2 cc1 90", "live 0 B0 1 90 @1000", "param 0 1 8.00 90"}},
        {"channel aftertouch", {omni}, Msg(0xD3, 33, 0), {"live 0 D0 33 0 @1000", "param 0 2 8.00 33"}},
        {"polyphonic aftertouch is not routed", {omni}, Msg(0xA0, 60, 9), {}},
        {"system and data bytes are ignored", {omni}, Msg(0xF8, 0, 0), {}},
        {"a data byte as status", {omni}, Msg(0x40, 0, 0), {}},
        {"the arpeggiator takes the notes", {arp}, Msg(0x90, 60, 9), {}},
        {"a shown keyboard takes the focus", {omni, kbd}, Msg(0x90, 60, 9), {"kbd 1 60 down", "live 1 90 60 9 @1000"}},
        {"program change", {omni}, Msg(0xC0, 5, 0), {"param 0 3 8.00 5", "program 0 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Route(c.m, c.strips), c.expect);
    }
}

TEST(MidiRouting, DataBytesAreSevenBit)
{
    // A driver that hands over bytes above 127 cannot make a key or value out of range.
    MidiRouteStrip all = Strip(1);
    // The upper bound is exclusive, so 128 is needed to let key 127 through.
    all.keyTo = 128;
    EXPECT_EQ(Route(Msg(0x90, 0xFF, 0xFF), {all}), (Lines{"live 0 90 127 127 @1000"}));
    // The top bit is dropped rather than the value clamped: 0x81 becomes controller 1 and 0xC0
    // becomes 64.
    EXPECT_EQ(Route(Msg(0xB0, 0x81, 0xC0), {Strip(1)}), (Lines{"ball 0 ch2 cc1 64", "live 0 B0 1 64 @1000",
                                                              "param 0 1 8.00 64"}));
}

TEST(MidiRouting, PresetTriggers)
{
    // Channel number 2 matches status nibble 0, and the preset is the key minus the base note: 38
    // - 36 = 2. A note-on with velocity 0 triggers as well, while 0x91 is on another channel.
    MidiPresetTrigger byNote{2, false, 36};
    EXPECT_EQ(Route(Msg(0x90, 38, 100), {}, byNote), (Lines{"preset 2"}));
    EXPECT_EQ(Route(Msg(0x90, 38, 0), {}, byNote), (Lines{"preset 2"}));
    EXPECT_EQ(Route(Msg(0x91, 38, 100), {}, byNote), Lines{});
    // Channel number 1 takes any channel, here 0xC5. The program number is the preset itself,
    // without the base note, and notes no longer trigger.
    MidiPresetTrigger byProgram{1, true, 36};
    EXPECT_EQ(Route(Msg(0xC5, 7, 0), {}, byProgram), (Lines{"preset 7"}));
    EXPECT_EQ(Route(Msg(0x90, 38, 100), {}, byProgram), Lines{});
}

TEST(MidiRouting, KeyRangeLearn)
{
    CMidiRouter router;
    Log log;
    MidiRouteStrip s = Strip(1);
    // State 0 learns the lower key, 1 the upper one, and -1 means no learn. The router just
    // reports the key; it receives the strip settings as input, so the test plays the engine's
    // part and changes them between calls.
    s.keyRangeLearn = 0;
    router.Route(Msg(0x90, 48, 100), {s}, {}, {}, log);
    EXPECT_EQ(log.lines, (Lines{"learn 0 0 48"}));
    // The engine ended the learn; the note-off is routed.
    s.keyRangeLearn = -1;
    // The lower bound is inclusive: key 48 still passes with keyFrom at 48.
    s.keyFrom = 48;
    log.lines.clear();
    router.Route(Msg(0x80, 48, 0), {s}, {}, {}, log);
    EXPECT_EQ(log.lines, (Lines{"live 0 90 48 0 @1000"}));
    // A note-off while learning is routed, not learned.
    s.keyRangeLearn = 1;
    log.lines.clear();
    router.Route(Msg(0x80, 50, 0), {s}, {}, {}, log);
    EXPECT_EQ(log.lines, (Lines{"live 0 90 50 0 @1000"}));
}

TEST(MidiRouting, RecordingNotes)
{
    CMidiRouter router;
    Log log;
    MidiRouteStrip s = Strip(1);
    s.transpose = 2;
    MidiRouteClock clock;
    clock.recordAutomation = clock.playing = true;
    // 120 bpm, 4 steps per beat: a step is 125 ms.
    clock.patternStartTime = 10000;
    // 187 / 125 = 1.496, which the log prints as 1.50.
    router.Route(Msg(0x90, 60, 90, 10000 + 187), {s}, {}, clock, log); // 1.5 steps (187.5 ms)
    router.Route(Msg(0x90, 60, 80, 10000 + 300), {s}, {}, clock, log);
    // Two notes of the same key are open now. The off comes 500 ms after the first, which gives a
    // length of 4 steps.
    router.Route(Msg(0x80, 60, 0, 10000 + 187 + 500), {s}, {}, clock, log);
    // Three live events, then the finished note, which is logged under the transposed key 60 + 2 =
    // 62.
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[3], "note 0 1.50 4.00 62 90"); // the first note-off closes the first note-on
    ASSERT_EQ(router.recordingNotes.size(), 1u);
    EXPECT_EQ(router.recordingNotes[0].velocity, 80);

    // Before the pattern start (the start lies in the future by the output latency): step 0, not
    // four billion milliseconds later; and across the wrap of the millisecond clock.
    CMidiRouter wrap;
    log.lines.clear();
    clock.patternStartTime = 0xFFFFFF00u;
    // This is 256 ms before the pattern start, so the start is held at 0.
    wrap.Route(Msg(0x90, 64, 90, 0xFFFFFE00u), {s}, {}, clock, log);
    EXPECT_EQ(wrap.recordingNotes[0].start, 0.0f);
    // The open note on the same key has to go, or the next note-off would close it instead of the
    // new one.
    wrap.recordingNotes.clear();
    wrap.Route(Msg(0x90, 64, 90, 0xFFFFFF00u + 250), {s}, {}, clock, log); // wrapped: 2 steps
    // The note-off time passes the 32-bit limit and becomes 119, yet the length is still 125 ms,
    // one step.
    wrap.Route(Msg(0x80, 64, 0, 0xFFFFFF00u + 250 + 125), {s}, {}, clock, log);
    EXPECT_EQ(log.lines.back(), "note 0 2.00 1.00 66 90");

    // Not playing: nothing is recorded; recording controllers is the sink's decision.
    CMidiRouter idle;
    clock.playing = false;
    idle.Route(Msg(0x90, 64, 90), {s}, {}, clock, log);
    EXPECT_TRUE(idle.recordingNotes.empty());
}

TEST(MidiRouting, QueueHoldsAThousandInOrder)
{
    MidiInMessage m;
    while (PopMidiInMessage(m)) {
    }
    // The time field carries the running index, so the pops can prove the order. The queue takes
    // 1000 messages and refuses the one with index 1000.
    for (uint32_t i = 0; i < 1001; ++i)
        EXPECT_EQ(PushMidiInMessage(MakeMidiInMessage(0x90 | (i % 128) << 8, 0, i)), i < 1000) << i;
    EXPECT_EQ(MidiInQueueCount(), 1000u);
    for (uint32_t i = 0; i < 1000; ++i) {
        ASSERT_TRUE(PopMidiInMessage(m));
        EXPECT_EQ(m.time, i);
        EXPECT_EQ(m.data1, i % 128);
        EXPECT_EQ(m.status, 0x90u);
    }
    EXPECT_FALSE(PopMidiInMessage(m));
}

TEST(MidiRouting, LiveEventOffsetsAcrossTheClockWrap)
{
    // blockSize - elapsed × rate / 1000, within the block.
    EXPECT_EQ(LiveEventOffset(1000, 990, 2048, 44100), 2048 - 441);
    // 5 - 0xFFFFFFFB is 10 in unsigned 32-bit arithmetic, and 10 ms at 44100 Hz are 441 samples.
    EXPECT_EQ(LiveEventOffset(5, 0xFFFFFFFBu, 2048, 44100), 2048 - 441); // 10 ms across the wrap
    // 100 ms are 4410 samples, more than the 2048 of the block, so the event goes to its start.
    EXPECT_EQ(LiveEventOffset(1000, 900, 2048, 44100), 0);               // older than a block
    // No time elapsed would give 2048, one past the end, so the offset is held at the last frame.
    EXPECT_EQ(LiveEventOffset(1000, 1000, 2048, 44100), 2047);
    EXPECT_EQ(LiveEventOffset(1000, 1005, 2048, 44100), 2047); // from the future
    EXPECT_EQ(LiveEventOffset(1000, 990, 0, 44100), 0);
}

TEST(MidiRouting, RecordingKeepsABoundedNumberOfOpenNotes)
{
    CMidiRouter router;
    Log log;
    MidiRouteClock clock;
    clock.recordAutomation = clock.playing = true;
    // Notes are opened and never closed, so without a limit the list would grow with each recorded
    // note-on.
    for (int i = 0; i < 1000; ++i)
        router.Route(Msg(0x90, (uint32_t)(i % 128), 100), {Strip(1)}, {}, clock, log);
    EXPECT_EQ(router.recordingNotes.size(), CMidiRouter::kMaxRecordingNotes);
}

TEST(MidiRouting, QueueBetweenTwoThreadsKeepsOrderAndDropsOnlyWhenFull)
{
    MidiInMessage m;
    while (PopMidiInMessage(m)) {
    }
    constexpr uint32_t kCount = 200000;
    std::atomic<uint32_t> dropped{0};
    std::thread producer([&] {
        // Times start at 1 because the consumer compares strictly against a last that starts at 0.
        for (uint32_t i = 1; i <= kCount; ++i)
            if (!PushMidiInMessage(MakeMidiInMessage(0x90, 0, i)))
                dropped.fetch_add(1);
    });
    uint32_t last = 0, received = 0;
    // Order is gathered in a flag rather than asserted in the loop: leaving the test before the
    // join would destroy a joinable thread, which terminates the program.
    bool ordered = true;
    // A message is either received or counted as dropped, so the sum reaches kCount once the
    // producer has finished and the queue is empty.
    while (received + dropped.load() < kCount) {
        if (PopMidiInMessage(m)) {
            // Dropped messages may leave gaps, but a repeated or reordered one fails the strict
            // comparison.
            ordered &= m.time > last;
            last = m.time;
            ++received;
        }
    }
    producer.join();
    // Normally finds nothing; a surplus message would push the sum above kCount and fail the last
    // check.
    while (PopMidiInMessage(m)) {
        ordered &= m.time > last;
        last = m.time;
        ++received;
    }
    EXPECT_TRUE(ordered);
    EXPECT_EQ(received + dropped.load(), kCount);
}
