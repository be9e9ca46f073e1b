/*
 * Checks the ball window's arithmetic and decoding through free functions, with values in and
 * values out. Stored limits on a 0..128 scale become a fader start and signed range and go back
 * again, and menu command numbers are split into an action, an axis and an index. The rest covers
 * row and scroll limits and the reading of text and numbers at their edges.
 */
#include "host/shell/BallWindow.h"

#include <gtest/gtest.h>

using namespace ballwindow;

TEST(BallWindow, MinMaxShownAsStartAndSignedRangeAndStoredBack)
{
    // Shown values are the stored ones divided by 128. The start is the lower limit and the sign
    // of the range carries the direction: 96 to 32 gives start 32/128 = 0.25 and range -64/128 =
    // -0.5.
    struct {
        float minimum, maximum, start, range;
    } cases[] = {
        {0.0f, 128.0f, 0.0f, 1.0f},   {32.0f, 96.0f, 0.25f, 0.5f},
        {96.0f, 32.0f, 0.25f, -0.5f}, // runs the other way
        {0.0f, 0.0f, 0.0f, 0.0f},     // a new mix assignment
    };
    for (auto c : cases) {
        FaderRange f = ShownRange(c.minimum, c.maximum);
        EXPECT_FLOAT_EQ(f.start, c.start) << c.minimum << " " << c.maximum;
        EXPECT_FLOAT_EQ(f.range, c.range) << c.minimum << " " << c.maximum;
        StoredRange s = StoreRange(f.start, f.range);
        EXPECT_FLOAT_EQ(s.minimum, c.range < 0 ? c.minimum : c.minimum);
        EXPECT_FLOAT_EQ(s.maximum, c.maximum);
    }
    // A negative range from the fader: min above max, the value at the start.
    StoredRange s = StoreRange(0.25f, -0.5f);
    // Start 0.25 is 32 and the width 0.5 is 64, so the upper end is 32 + 64 = 96. With a negative
    // range that end goes into the minimum.
    EXPECT_FLOAT_EQ(s.minimum, 96.0f);
    EXPECT_FLOAT_EQ(s.maximum, 32.0f);
    EXPECT_FLOAT_EQ(s.value, 32.0f);
}

TEST(BallWindow, ParameterMenuCommands)
{
    using K = ParameterCommand;
    // The number of mix targets sets where the blocks lie: 3..23 are horizontal, 24..44 vertical,
    // and 45 is already no command.
    const int m = 21;
    struct {
        int command;
        K::Kind kind;
        bool vertical;
        int index, learn;
    } cases[] = {
        {1, K::LearnPlugin, false, 0, 0},       {2, K::LearnPlugin, false, 0, 4},
        {4096, K::LearnInsert1, false, 0, 2},   {4097, K::LearnInsert1, false, 0, 6},
        {8192, K::LearnInsert2, false, 0, 3},   {8193, K::LearnInsert2, false, 0, 7},
        {3, K::MixHorizontal, false, 0, -1},    {3 + 20, K::MixHorizontal, false, 20, -1},
        {3 + m, K::MixVertical, true, 0, -1},   {3 + m + 20, K::MixVertical, true, 20, -1},
        {3 + 2 * m, K::None, false, 0, -1},     {12288, K::RemoveAll, false, 0, -1},
        {12289 + 2, K::Remove, false, 2, -1},   {12289 + 3, K::None, false, 0, -1},
        {16384, K::RemoveAll, true, 0, -1},     {16385 + 1, K::Remove, true, 1, -1},
        {16385 + 2, K::None, false, 0, -1},     {0, K::None, false, 0, -1},
        {-7, K::None, false, 0, -1},
    };
    for (auto c : cases) {
        // With 3 horizontal and 2 vertical assignments, 12289..12291 and 16385..16386 remove one;
        // the next number in each block decodes to None. The second learn command of a pair has a
        // code 4 higher than the first.
        ParameterCommand d = DecodeParameterCommand(c.command, m, 3, 2);
        EXPECT_EQ(d.kind, c.kind) << c.command;
        EXPECT_EQ(d.vertical, c.vertical) << c.command;
        EXPECT_EQ(d.index, c.index) << c.command;
        EXPECT_EQ(d.learnCode, c.learn) << c.command;
    }
}

TEST(BallWindow, RowsAtTheirPitchAndTheHiddenScrollBarResets)
{
    EXPECT_EQ(VisibleRows(351), 7); // (351 - 40) / 40
    EXPECT_EQ(VisibleRows(50), 1);
    EXPECT_EQ(VisibleRows(-10), 1);
    // A long list scrolled down, then a short one: hidden, back at the first row.
    ScrollState longList = Scroll(20, 351, 10);
    EXPECT_TRUE(longList.shown);
    EXPECT_EQ(longList.position, 10);
    // 20 rows with 7 visible leave 13 as the last position, so 40 is pulled back to 13.
    EXPECT_EQ(Scroll(20, 351, 40).position, 13);
    ScrollState shortList = Scroll(7, 351, 10);
    EXPECT_FALSE(shortList.shown);
    EXPECT_EQ(shortList.position, 0);
    // Seven rows just fit and hide the bar; the eighth brings it up.
    EXPECT_TRUE(Scroll(8, 351, 0).shown);
}

TEST(BallWindow, RandomTextAndControllerNumber)
{
    const char* texts[] = {"OFF", "1/1", "1/2", "1/4", "1/8", "1/16"};
    // The added half shows that the fraction is dropped, not rounded up.
    for (int v = 0; v <= 5; ++v)
        EXPECT_STREQ(RandomText((float)v + 0.5f), texts[v]);
    EXPECT_STREQ(RandomText(-1.0f), "OFF");
    EXPECT_STREQ(RandomText(99.0f), "1/16");
    // Leading digits count and the result is held to 0..127, even for a number too long for an
    // integer; text without digits gives 0.
    struct {
        const char* text;
        int32_t number;
    } cases[] = {{"64", 64}, {"200", 127}, {"-5", 0}, {"abc", 0}, {"", 0}, {"12abc", 12},
                 {"99999999999999999999999", 127}, {" 7", 7}, {"127", 127}, {"0", 0}};
    for (auto c : cases)
        EXPECT_EQ(ParseControllerNumber(c.text), c.number) << c.text;
    EXPECT_EQ(ParseControllerNumber(nullptr), 0);
}
