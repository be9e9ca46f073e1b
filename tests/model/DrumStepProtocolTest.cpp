// The host's side of the drum-machine pattern protocol: what a drum strip sends (recorded by a
// fake plug-in) and what the plug-in's reports do to the strip's patterns.
#include "tests/plugin-host/FakeEffect.h"

#include "common/DrumProtocol.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/model/DrumStepProtocol.h"
#include "host/model/Instrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace dp = drum_protocol;

namespace {

using Sets = std::vector<std::pair<int, float>>;

struct DrumStrip : ::testing::Test {
    CAudio* audio = new CAudio;
    CInstrument* strip = nullptr;
    FakeEffect drums{8, 120};
    FakeEffect reverb{1, 2};

    void SetUp() override
    {
        // The audio object must be installed before the strip is built, because a new strip looks
        // at the current audio for its solo state.
        SetAudio(audio);
        SetHostGuiThread();
        strip = new CInstrument;
        audio->instruments.push_back(strip);
        Attach(*strip->plugin, drums);
        strip->plugin->isDrums = 1;
        Attach(*audio->sendEffects[0], reverb);
        std::strcpy(audio->sendEffects[0]->shortName, "Reverb");
    }
    void TearDown() override
    {
        // Both fakes are detached while their hosts still exist. The instrument list is then
        // cleared, so that it keeps no pointer to the strip deleted next.
        Detach(*strip->plugin);
        Detach(*audio->sendEffects[0]);
        audio->instruments.clear();
        delete strip;
        SetAudio(nullptr);
        delete audio;
    }
    CPattern& Pattern(int n) { return *strip->patterns[n]; }
    // Hands the decoder one index and value pair directly, as if the plug-in had reported it, so
    // no audio processing is needed.
    void Report(int index, float value) { DecodeDrumReport(strip, index, value); }
    // The notes of a pattern as {start, key, velocity}.
    std::vector<std::vector<float>> Notes(const CPattern& p)
    {
        // Each row holds four floats, start, length, key and velocity, so one vector comparison
        // checks a whole pattern together with its order.
        std::vector<std::vector<float>> out;
        for (const CNote* n : p.notes.Items())
            out.push_back({n->start, n->length, (float)n->key, (float)n->velocity});
        return out;
    }
};

TEST_F(DrumStrip, SendPatternToDrumsSendsTheSelectedPatternInOrder)
{
    // Selected and playing pattern differ, so swapping the two in the first two messages would
    // show.
    strip->selectedPattern = 2;
    strip->playingPattern = 7;
    strip->loopMode = 0.0f;
    strip->chainFlags[0] = strip->chainFlags[15] = 1;
    strip->swing = 0.25f;
    CPattern& p = Pattern(2);
    p.stepCount = 32;
    // The low bits of a step index are key * 128 + step: key 36 at step 3 gives 0x1200 + 3 =
    // 0x1203, and key 38 at step 5 gives 0x1305. The velocity index lies 0x80000 above the gate
    // index.
    p.AddNote(3.0f, 1.0f, 36, 100);
    p.AddNote(5.0f, 1.0f, 38, 90);
    // 5.0 and 5.5 fall on the same step 5. Both are sent, the later one last, so its velocity 80
    // is the one that arrives last.
    p.AddNote(5.5f, 1.0f, 38, 80);
    p.AddNote(70.0f, 1.0f, 36, 127); // beyond the grid
    p.AddNote(1.0f, 1.0f, 200, 127); // no such key
    strip->SendPatternToDrums();

    // Three opening messages, then a gate and a velocity for each of the three usable notes, four
    // pattern settings and two send names. The two unusable notes add nothing.
    ASSERT_EQ(drums.sets.size(), 3u + 6u + 4u + 2u);
    const Sets head(drums.sets.begin(), drums.sets.begin() + 9);
    EXPECT_EQ(head, (Sets{{dp::kHostPatternNumber, 2.0f},
                          {dp::kHostPlayingPattern, 7.0f},
                          {dp::kHostClearSteps, 0.0f},
                          {0x401203, 1.0f},
                          {0x481203, 100.0f},
                          {0x401305, 1.0f},
                          {0x481305, 90.0f},
                          {0x401305, 1.0f},
                          {0x481305, 80.0f}}));
    const Sets tail(drums.sets.begin() + 9, drums.sets.begin() + 13);
    // Flags 0 and 15 make the mask 1 + 0x8000 = 0x8001. The group is -1 because loop mode was
    // switched off and chain and random mode are off by default.
    EXPECT_EQ(tail, (Sets{{dp::kHostPatternsUsed, (float)0x8001},
                          {dp::kHostGroup, -1.0f},
                          {dp::kHostPatternLength, 32.0f},
                          {dp::kHostSwing, 0.25f}}));
}

// The drum machine has 64 steps: a longer pattern shows as 64, never as the previous length.
TEST_F(DrumStrip, PatternLengthStopsWhereTheDrumGridEnds)
{
    const std::pair<int, float> cases[] = {{1, 1.0f}, {33, 33.0f}, {64, 64.0f}, {65, 64.0f}, {16384, 64.0f}};
    for (const auto& c : cases) {
        Pattern(0).stepCount = c.first;
        // The fake keeps adding to its record, so without this the search would find the length
        // sent for the first case again.
        drums.sets.clear();
        strip->SendPatternToDrums();
        auto sent = std::find_if(drums.sets.begin(), drums.sets.end(),
                                 [](const std::pair<int, float>& s) { return s.first == dp::kHostPatternLength; });
        ASSERT_NE(sent, drums.sets.end()) << c.first;
        EXPECT_EQ(sent->second, c.second) << c.first;
    }
}

TEST_F(DrumStrip, SendNamesCarryTheAddressOfTheTextOrZero)
{
    strip->sendOn[0] = 1.0f;
    strip->sendOn[1] = 1.0f; // send 2 has no effect loaded: its short name is empty
    strip->SendPatternToDrums();
    // The names close the pattern send and are read from the end. Without this check, size() - 2
    // would wrap around on a shorter record.
    ASSERT_GE(drums.sets.size(), 2u);
    const auto line0 = drums.sets[drums.sets.size() - 2];
    const auto line1 = drums.sets.back();
    EXPECT_EQ(line0.first, dp::kHostText);
    EXPECT_EQ(line1.first, dp::kHostText + 1);
    // The address travels as a float and is turned back into a pointer below, so it has to be one
    // a float can hold exactly. Where no such memory is to be had, the rest of the test is
    // skipped.
    if (!DrumTextMemory())
        GTEST_SKIP() << "no low memory on this machine";
    ASSERT_NE(line0.second, 0.0f);
    EXPECT_STREQ((const char*)(uintptr_t)line0.second, "Reverb");
    // A send that is on but has no effect still gets a real address, that of an empty text. Zero
    // stands for a send that is off.
    EXPECT_STREQ((const char*)(uintptr_t)line1.second, "");

    // Send 1 off: 0.0. A drum machine that is not loaded, or no drum machine: nothing at all.
    strip->sendOn[0] = 0.0f;
    drums.sets.clear();
    SendDrumSendNames(strip);
    // Just the first line is compared, since send 2 is still on and its line still carries an
    // address.
    EXPECT_EQ(drums.sets.front(), (std::pair<int, float>{dp::kHostText, 0.0f}));
    drums.sets.clear();
    strip->plugin->isDrums = 0;
    strip->SendPatternToDrums();
    SendDrumSendNames(strip);
    // The drum flag is restored before the loaded flag is cleared, so each condition alone has to
    // stop the sending.
    strip->plugin->isDrums = 1;
    strip->plugin->loaded = 0;
    strip->SendPatternToDrums();
    strip->plugin->loaded = 1;
    EXPECT_TRUE(drums.sets.empty());
}

TEST_F(DrumStrip, SelectingAStripAndRecallingAPresetTellTheDrumMachine)
{
    strip->Select();
    // Both sends are off here, hence two zeros. Selecting sends the names alone, without the
    // pattern.
    EXPECT_EQ(drums.sets, (Sets{{dp::kHostText, 0.0f}, {dp::kHostText + 1, 0.0f}}));
    drums.sets.clear();
    strip->selectedPattern = 4;
    strip->RefreshAfterRecall();
    ASSERT_FALSE(drums.sets.empty());
    // Exactly one match shows that a recall sends the pattern once, not once for each thing it
    // refreshes.
    EXPECT_EQ(std::count(drums.sets.begin(), drums.sets.end(), std::pair<int, float>{dp::kHostPatternNumber, 4.0f}), 1);
}

TEST_F(DrumStrip, StepReportsEditTheTargetPattern)
{
    CPattern& p = Pattern(3);
    p.AddNote(4.0f, 2.0f, 38, 50);
    p.AddNote(5.0f, 1.0f, 38, 60);
    p.AddNote(5.5f, 1.0f, 38, 70);
    // Both bases point at step 0 of key 38 in pattern 3, so adding a step number addresses that
    // step.
    const int gate3 = dp::PatternStepIndex(dp::kStepGatePattern, 3, 38, 0);
    const int vel3 = dp::PatternStepIndex(dp::kStepVelocityPattern, 3, 38, 0);
    // Gate 1.0 on a set step: a new note of velocity 127 and length 1 replaces it.
    Report(gate3 + 4, 1.0f);
    // Gate 0.0 on step 5 removes the note at 5.0 only.
    Report(gate3 + 5, 0.0f);
    // The note at 4 had length 2 and velocity 50 and now has 1 and 127. The one at 5.5 survives
    // although it lies within step 5.
    EXPECT_EQ(Notes(p), (std::vector<std::vector<float>>{{4, 1, 38, 127}, {5.5f, 1, 38, 70}}));
    // 2.0 empties a step of a pattern and adds nothing.
    Report(gate3 + 4, 2.0f);
    EXPECT_EQ(p.notes.size(), 1u);
    // Velocities: set on a found note, clamped to 0..127; NaN and missing notes change nothing.
    Report(gate3 + 9, 1.0f);
    Report(vel3 + 9, 90.0f);
    // The note added at step 9 sorts behind the one at 5.5, which makes it notes[1].
    EXPECT_EQ(p.notes[1]->velocity, 90);
    Report(vel3 + 9, 300.0f);
    EXPECT_EQ(p.notes[1]->velocity, 127);
    Report(vel3 + 9, NAN);
    Report(gate3 + 9, NAN);
    // Step 10 holds no note, and a velocity report does not create one: the count below stays at
    // 2.
    Report(vel3 + 10, 5.0f);
    EXPECT_EQ(p.notes[1]->velocity, 127);
    EXPECT_EQ(p.notes.size(), 2u);

    // The preview pattern: 2.0 adds a silent note; the random-layer clear empties it.
    Report(dp::StepIndex(dp::kStepGateRandom, 36, 7), 1.0f);
    Report(dp::StepIndex(dp::kStepGateRandom, 36, 8), 2.0f);
    Report(dp::StepIndex(dp::kStepVelocityRandom, 36, 7), 33.0f);
    EXPECT_EQ(Notes(*strip->previewPattern), (std::vector<std::vector<float>>{{7, 1, 36, 33}, {8, 1, 36, 0}}));
    Report(dp::kPluginClearRandomLayer, 0.0f);
    EXPECT_TRUE(strip->previewPattern->notes.empty());
    // Pattern fields 16..30 name no pattern.
    for (int field = 16; field <= 30; ++field)
        Report(dp::PatternStepIndex(dp::kStepGatePattern, field, 36, 1), 1.0f);
    // No earlier report in this test used step 1, so a note starting at 1.0 could come only from
    // the loop above.
    for (CPattern* q : strip->patterns)
        for (const CNote* n : q->notes.Items())
            EXPECT_NE(n->start, 1.0f);
    // Clear pattern 3.
    Report(dp::kPluginClearPattern + 3, 0.0f);
    EXPECT_TRUE(p.notes.empty());
}

TEST_F(DrumStrip, CommandReportsTakeOnlyValuesInRange)
{
    Pattern(2).AddNote(1.0f, 1.0f, 36, 100);
    Pattern(5).AddNote(9.0f, 1.0f, 40, 100);
    struct Case {
        int index;
        float value;
    };
    // Pattern numbers run from 0 to 15 and lengths from 1 to 64, so 16, 0 and 65 sit just outside.
    // Group -1 is refused as a report although the strip itself sends it. Copying pattern 2 onto
    // itself is ignored too.
    const Case cases[] = {
        {dp::kPluginQueuePattern, 16.0f}, {dp::kPluginQueuePattern, NAN}, {dp::kPluginQueuePattern, -1.0f},
        {dp::kPluginPatternLength, 0.0f}, {dp::kPluginPatternLength, 65.0f}, {dp::kPluginPatternLength, 1e30f},
        {dp::kPluginSwing, NAN},          {dp::kPluginGroup, 3.0f},          {dp::kPluginGroup, -1.0f},
        {dp::kPluginTogglePattern, 16.0f}, {dp::kPluginCopyPattern + 2, 16.0f}, {dp::kPluginCopyPattern + 2, 2.0f},
        {0x300004, 1.0f},
    };
    for (const Case& c : cases)
        Report(c.index, c.value);
    EXPECT_EQ(strip->selectedPattern, 0);
    EXPECT_EQ(Pattern(0).stepCount, 16);
    EXPECT_EQ(strip->swing, 0.0f);
    EXPECT_EQ(strip->loopMode, 1.0f);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(strip->chainFlags[k], 0);
    EXPECT_EQ(Pattern(2).notes.size(), 1u);
    EXPECT_EQ(Pattern(5).notes.size(), 1u);
    // A refused report also sends nothing back to the plug-in.
    EXPECT_TRUE(drums.sets.empty());

    Report(dp::kPluginPatternLength, 32.0f);
    EXPECT_EQ(Pattern(0).stepCount, 32);
    // Swing is clamped, 7.0 becoming 1.0, while a length out of range is dropped and leaves the
    // old one.
    Report(dp::kPluginSwing, 7.0f);
    EXPECT_EQ(strip->swing, 1.0f);
    Report(dp::kPluginGroup, 1.0f);
    // Group 1 selects chain mode and has to switch loop mode off, which was on by default. The sum
    // is zero when both other modes are off.
    EXPECT_EQ(strip->loopMode + strip->randomMode, 0.0f);
    EXPECT_EQ(strip->chainMode, 1.0f);
    Report(dp::kPluginTogglePattern, 4.0f);
    EXPECT_EQ(strip->chainFlags[4], 1);
    // Copy 2 -> 5 arrives as 0x300012 with 5.0; the selected pattern goes to the plug-in again.
    Report(0x300012, 5.0f);
    ASSERT_EQ(Pattern(5).notes.size(), 1u);
    // Pattern 5 had its own note at 9.0; a single note at 1.0 means the copy replaced the content
    // instead of adding to it.
    EXPECT_EQ(Pattern(5).notes[0]->start, 1.0f);
    EXPECT_FALSE(drums.sets.empty());
    Report(dp::kPluginQueuePattern, 3.0f);
    EXPECT_EQ(strip->selectedPattern, 3);
    EXPECT_EQ(drums.sets.back().first, dp::kHostText + 1);
}

} // namespace
