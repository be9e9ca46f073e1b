/*
 * Checks how the tutorial picks a slide's bitmap, turns a float into a slide number and decides
 * what a slide triggers.
 */
#include "host/shell/Tutorial.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tutorial;

TEST(Tutorial, SlideBitmapsPerLanguageWithinTheSlideCount)
{
    // The expected numbers step by one per slide within a language: 359 + 4 = 363, 323 + 16 = 339.
    EXPECT_EQ(SlideBitmap(4, true), 323);
    EXPECT_EQ(SlideBitmap(4, false), 363);
    EXPECT_EQ(SlideBitmap(0, false), 359);
    EXPECT_EQ(SlideBitmap(20, true), 339);
    // Fractions truncate, out-of-range values clamp to 0 or 20, and NAN must give 0 because
    // converting it to int is undefined.
    struct {
        float value;
        int slide;
    } cases[] = {{-1.0f, 0}, {0.0f, 0}, {4.9f, 4}, {20.0f, 20}, {21.0f, 20}, {1e9f, 20}, {NAN, 0}};
    for (auto c : cases)
        EXPECT_EQ(SlideIndex(c.value), c.slide) << c.value;
}

TEST(Tutorial, OnlyTheSecondSlideSetsUpTheSongAndStartsAStoppedTransport)
{
    SlideAction stopped = ActionForSlide(1, false);
    EXPECT_TRUE(stopped.setSong);
    EXPECT_EQ(stopped.tempo, 130.0f);
    EXPECT_EQ(stopped.masterLevel, 127.0f);
    EXPECT_TRUE(stopped.startPlayback);
    EXPECT_FALSE(ActionForSlide(1, true).startPlayback);
    for (int slide : {0, 2, 20})
        EXPECT_FALSE(ActionForSlide(slide, false).setSong) << slide;
}
