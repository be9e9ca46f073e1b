/*
 * Checks the arpeggiator window's helpers by plain calls: the mode picks the caption and the hole,
 * and a restart needs note-offs for the held keys plus a reset of the run state.
 */
#include "host/shell/ArpeggiatorWindow.h"
#include "host/engine/Arpeggiator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace arpwindow;

TEST(ArpeggiatorWindow, HoleAndCaptionFollowTheMode)
{
    // The change falls between 2 and 3; a negative mode and NAN count as having no hole.
    struct {
        float mode;
        bool hole;
    } cases[] = {{0.0f, false}, {1.0f, false}, {2.0f, false}, {3.0f, true}, {7.0f, true}, {-1.0f, false}, {NAN, false}};
    for (auto c : cases) {
        EXPECT_EQ(HoleShown(c.mode), c.hole) << c.mode;
        EXPECT_STREQ(ModeCaption(c.mode), c.hole ? "MODE / HOLE" : "MODE") << c.mode;
    }
}

TEST(ArpeggiatorWindow, RestartLetsGoOfEveryHeldKeyAndResetsTheRun)
{
    const std::int32_t keys[3] = {60, 64, 67};
    std::vector<MidiEvent> offs = NoteOffsFor(keys, 3);
    ASSERT_EQ(offs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(offs[i].status, 0x80);
        EXPECT_EQ(offs[i].data1, keys[i]);
        EXPECT_EQ(offs[i].data2, 0);
        EXPECT_EQ(offs[i].deltaFrames, 0);
    }
    struct Run {
        float arpTempo, arpMode;
        // Starting at 9, not 0, makes a field that the restart leaves alone show up.
        std::int32_t arpCountdown = 9, arpNoteIndex = 9, arpExtStep = 9, arpRepeat = 9, arpDirection = 9;
    };
    // The rate from a file is clamped before the power of two.
    struct {
        // The countdown is 2 to the power of the tempo held to 0..4: 1e9 becomes 4 and gives 16,
        // -5 becomes 0 and gives 1.
        float tempo, mode;
        std::int32_t countdown, direction;
    } cases[] = {{2.0f, 0.0f, 4, 1}, {4.0f, 1.0f, 16, 0}, {1e9f, 2.0f, 16, 1}, {-5.0f, 3.0f, 1, 1}};
    for (auto c : cases) {
        Run r{c.tempo, c.mode};
        RestartArpeggiator(r);
        EXPECT_EQ(r.arpCountdown, c.countdown) << c.tempo;
        EXPECT_EQ(r.arpDirection, c.direction) << c.mode;
        EXPECT_EQ(r.arpNoteIndex + r.arpExtStep + r.arpRepeat, 0);
    }
}
