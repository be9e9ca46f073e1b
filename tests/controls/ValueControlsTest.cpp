// Faders, knobs, switches, switch-faders and the scroll bar, driven through the dispatchers as a
// window drives them.
#include "host/controls/FaderCtrl.h"
#include "host/controls/KnobCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/SwitchFaderCtrl.h"
#include "host/controls/null/NullPlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

int g_changes = 0;
void Count(CControl*)
{
    ++g_changes;
}

struct ValueControls : ::testing::Test {
    void SetUp() override
    {
        ResetNullPlatform();
        GetNullPlatform().skinSizes[132] = {12, 15};
        GetNullPlatform().skinSizes[219] = {12, 15};
        GetNullPlatform().skinSizes[201] = {40, 54};
        GetNullPlatform().skinSizes[293] = {208, 22};
        GetNullPlatform().skinSizes[389] = {256, 22};
        GetNullPlatform().skinSizes[174] = {120, 18};
        GetNullPlatform().skinSizes[175] = {80, 18};
        g_changes = 0;
    }
    // Press, move through the points, release: as the window routes a drag.
    template <class C>
    void Drag(C& c, std::initializer_list<std::pair<int, int>> points, std::uint8_t button = 0)
    {
        auto it = points.begin();
        ASSERT_EQ(c.DispatchMouseDown(it->first, it->second, button), &c);
        for (++it; it != points.end(); ++it)
            c.DispatchMouseMove(it->first, it->second, true);
        auto last = points.end() - 1;
        c.DispatchMouseUp(last->first, last->second, button);
    }
};

TEST_F(ValueControls, HorizontalFaderFollowsTheDragAcrossItsTrack)
{
    float level = 0.0f;
    CFaderCtrl f(nullptr, nullptr, nullptr, 10, 10, 160, 31, &level, 132, "LEVEL", 1, 0x808080);
    f.maxValue = 127.0f;
    f.onChange = Count;
    f.Move(0, 0);
    EXPECT_EQ(f.thumbWidth, 12);
    // Track 148 pixels: 74 to the right is half the span.
    Drag(f, {{20, 20}, {94, 25}});
    EXPECT_NEAR(level, 63.5f, 1e-3);
    EXPECT_EQ(g_changes, 1);
    EXPECT_EQ(GetNullPlatform().captures, 1);
    EXPECT_EQ(GetNullPlatform().releases, 1);
    EXPECT_EQ(GetNullPlatform().cursor, ControlCursor::Hand);
    Drag(f, {{20, 20}, {400, 20}});
    EXPECT_EQ(level, 127.0f);
    Drag(f, {{20, 20}, {-400, 20}});
    EXPECT_EQ(level, 0.0f);
    // Moves after the release change nothing.
    f.DispatchMouseMove(100, 20, true);
    EXPECT_EQ(level, 0.0f);
}

TEST_F(ValueControls, VerticalFaderHasItsMaximumAtTheTop)
{
    float v = 0.5f;
    CFaderCtrl f(nullptr, nullptr, nullptr, 0, 0, 31, 115, &v, 219, nullptr, 0, 0);
    f.vertical = 1;
    f.Move(0, 0);
    Drag(f, {{15, 50}, {15, 0}}); // 50 up of a 100-pixel track
    EXPECT_NEAR(v, 1.0f, 1e-6);
    int x, y, l;
    f.ThumbPlace(&x, &y, &l);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(l, 15);
}

// A horizontal fader with a caption or a value text keeps its thumb below the text line at every
// position; without text, or too low for both, the thumb stays centred.
TEST_F(ValueControls, FaderThumbStaysBelowItsTextLine)
{
    struct Case {
        int height;
        const char* caption;
        const char* valueText;
        int thumbTop;
    } cases[] = {{31, "LEVEL", "", 14}, {27, "MASTER LEVEL", "-3.2dB", 12},
                 {31, "", "120.0", 14}, {31, "", "", 8},
                 {31, nullptr, "", 8},  {20, "SWING", "", 2}};
    for (const Case& c : cases) {
        float v = 0.0f;
        CFaderCtrl f(nullptr, nullptr, nullptr, 10, 20, 160, c.height, &v, 132, c.caption, 1, 0);
        std::snprintf(f.valueText, sizeof f.valueText, "%s", c.valueText);
        f.maxValue = 127.0f;
        for (float level : {0.0f, 63.0f, 127.0f}) {
            v = level;
            int x, y, l;
            f.ThumbPlace(&x, &y, &l);
            EXPECT_EQ(y - f.absY, c.thumbTop)
                << c.height << " " << (c.caption ? c.caption : "(none)") << " " << level;
        }
    }
}

TEST_F(ValueControls, CrossfadeDetentHoldsJustAboveSixtyThreeAndTheTopStillReaches127)
{
    float xf = 0.0f;
    CFaderCtrl f(nullptr, nullptr, nullptr, 0, 0, 200, 27, &xf, 132, "CROSSFADE A-B", 1, 0x808080);
    f.maxValue = 127.0f;
    f.detent = 1;
    f.detentValue = 63.0f;
    f.Move(0, 0);
    // 188-pixel track: dx pixels move 127 * dx / 188.
    struct Case {
        int dx;
        float expected;
    } cases[] = {{93, 127.0f * 93 / 188},
                 {94, 63.0f},
                 {100, 63.0f},
                 {110, 127.0f * 110 / 188 * 1.08f - 127.0f * 0.08f},
                 {188, 127.0f},
                 {50, 127.0f * 50 / 188}};
    for (const Case& c : cases) {
        xf = 0.0f;
        Drag(f, {{5, 10}, {5 + c.dx, 10}});
        EXPECT_NEAR(xf, c.expected, 1e-3) << c.dx;
    }
}

TEST_F(ValueControls, RangeBarSnapsShortRangesToZeroAndSwapsEndsWhenCrossingZero)
{
    float v = 0.25f, range = 0.1f;
    CFaderCtrl f(nullptr, nullptr, nullptr, 0, 0, 180, 31, &v, 132, nullptr, 0, 0);
    f.rangeValue = &range;
    f.rangeEditable = 1;
    f.Move(0, 0);
    // Track 168: the bar starts at 42 and is 12 + 16 = 28 long; a press past 67 takes the high end.
    EXPECT_EQ(f.ZoneAt(68), 2);
    EXPECT_EQ(f.ZoneAt(67), 1);
    EXPECT_EQ(f.ZoneAt(43), 0);
    EXPECT_EQ(f.ZoneAt(55), 1);
    // Dragging the high end left by 0.08 of the track leaves 0.02: below 0.03 it snaps to 0.
    float dx = -0.08f * 168;
    Drag(f, {{68, 15}, {68 + (int)dx, 15}});
    EXPECT_EQ(range, 0.0f);
    EXPECT_NEAR(v, 0.25f, 1e-6);

    // Dragging the high end of a positive range past the low end: the range goes negative
    // and the drag continues as a low-end drag.
    v = 0.5f;
    range = 0.1f;
    ASSERT_EQ(f.DispatchMouseDown(f.absX + 84 + 28 - 2, 15, 0), &f);
    EXPECT_EQ(f.dragZone, 2);
    f.DispatchMouseMove(f.absX + 84 + 26 - 40, 15, true);
    EXPECT_LT(range, 0.0f);
    EXPECT_EQ(f.dragZone, 0);
    f.DispatchMouseUp(0, 0, 0);
    // Value plus range never passes the top.
    v = 0.95f;
    range = 0.2f;
    f.dragZone = 1;
    Drag(f, {{f.absX + 100, 15}, {f.absX + 101, 15}});
    EXPECT_LE(v + range, 1.0f + 1e-6f);
}

TEST_F(ValueControls, FaderWithoutTrackOrSpanIgnoresDrags)
{
    float v = 0.5f;
    CFaderCtrl wide(nullptr, nullptr, nullptr, 0, 0, 12, 31, &v, 132, nullptr, 0, 0); // thumb fills it
    wide.Move(0, 0);
    Drag(wide, {{5, 5}, {50, 5}});
    EXPECT_EQ(v, 0.5f);
    CFaderCtrl unbound(nullptr, nullptr, nullptr, 0, 0, 100, 31, nullptr, 132, nullptr, 0, 0);
    unbound.Move(0, 0);
    Drag(unbound, {{5, 5}, {50, 5}});
    EXPECT_EQ(GetNullPlatform().captures, 1);
}

TEST_F(ValueControls, KnobTakesItsSizeFromTheBitmapAndChoosesTheDragByTheDistanceToTheCentre)
{
    float pan = 0.0f;
    CKnobCtrl k(nullptr, nullptr, nullptr, 0, 0, 1, 1, &pan, 201, "PAN", 0x808080);
    k.minValue = -1.0f;
    k.Move(0, 0);
    EXPECT_EQ(k.width, 40);
    EXPECT_EQ(k.height, 54);
    // Centre (20, 27): 7 pixels away drags vertically, 8 pixels away turns.
    k.DispatchMouseDown(27, 27, 0);
    EXPECT_EQ(k.verticalDrag, 1);
    EXPECT_EQ(GetNullPlatform().cursor, ControlCursor::UpDown);
    k.DispatchMouseUp(27, 27, 0);
    k.DispatchMouseDown(28, 27, 0);
    EXPECT_EQ(k.verticalDrag, 0);
    EXPECT_EQ(GetNullPlatform().cursor, ControlCursor::Hand);
    k.DispatchMouseUp(28, 27, 0);
}

TEST_F(ValueControls, KnobVerticalDragOf128PixelsCoversTheWholeSpan)
{
    float v = 0.0f;
    CKnobCtrl k(nullptr, nullptr, nullptr, 0, 0, 1, 1, &v, 201, nullptr, 0);
    k.minValue = -1.0f;
    k.onChange = Count;
    k.Move(0, 0);
    Drag(k, {{20, 27}, {20, 27 - 64}});
    EXPECT_NEAR(v, 1.0f, 1e-6);
    v = -1.0f;
    Drag(k, {{20, 27}, {20, 27 - 128}});
    EXPECT_NEAR(v, 1.0f, 1e-6);
    Drag(k, {{20, 27}, {20, 27 + 500}});
    EXPECT_EQ(v, -1.0f);
    EXPECT_EQ(g_changes, 3);
}

TEST_F(ValueControls, KnobTurnsWithThePointerAndMovesAlongARadiusChangeNothing)
{
    float v = 0.5f;
    CKnobCtrl k(nullptr, nullptr, nullptr, 0, 0, 1, 1, &v, 201, nullptr, 0);
    k.Move(0, 0);
    // Press straight above the centre, then move outward on the same radius: theta is 0.
    k.DispatchMouseDown(20, 7, 0);
    k.DispatchMouseMove(20, 2, true);
    EXPECT_NEAR(v, 0.5f, 1e-6);
    // A quarter turn clockwise on screen turns the knob 4/3 of that: 120 degrees of 360.
    k.DispatchMouseMove(40, 27, true); // perpendicular to the last point: dot 0, nothing happens
    EXPECT_NEAR(v, 0.5f, 1e-6);
    k.DispatchMouseMove(34, 13, true); // 45 degrees clockwise
    EXPECT_NEAR(v, 0.5f + (45.0f * 4 / 3) / 360.0f, 1e-3);
    k.DispatchMouseUp(0, 0, 0);
    // Default dead zone: a small turn past the default stays on it.
    v = 0.0f;
    k.minValue = -1.0f;
    k.hasDefault = 1;
    k.defaultValue = 0.0f;
    k.DispatchMouseDown(20, 7, 0);
    k.DispatchMouseMove(22, 7, true); // a few degrees clockwise
    EXPECT_EQ(v, 0.0f);
    k.DispatchMouseUp(0, 0, 0);
}

TEST_F(ValueControls, SwitchFramesFollowValueHighlightAndForcedState)
{
    float on = 0.0f;
    CSwitchCtrl s(nullptr, nullptr, nullptr, 0, 0, 52, 22, &on, 293, "", 0xffffff);
    struct Case {
        float value;
        int forced;
        std::uint8_t pressLook, held, displayOnly;
        bool hot;
        int frame;
    } cases[] = {
        {0, -1, 0, 0, 0, false, 0}, {0, -1, 0, 0, 0, true, 1},  {1, -1, 0, 0, 0, false, 2},
        {1, -1, 0, 0, 0, true, 3},  {1, 0, 0, 0, 0, false, 0},  {1, 0, 0, 0, 0, true, 1},
        {0, 1, 0, 0, 0, false, 2},  {0, 1, 0, 0, 0, true, 3},   {1, 7, 0, 0, 0, false, 0},
        {1, -1, 1, 0, 0, true, 2},  {1, -1, 1, 1, 0, false, 3}, {1, -1, 0, 0, 1, true, 0},
    };
    for (const Case& c : cases) {
        on = c.value;
        s.forcedState = c.forced;
        s.pressLook = c.pressLook;
        s.held = c.held;
        s.displayOnly = c.displayOnly;
        EXPECT_EQ(s.FrameIndex(c.hot), c.frame) << c.value << " " << c.forced << " " << (int)c.pressLook;
    }
}

TEST_F(ValueControls, SwitchTogglesOnPressUnlessDisplayOnly)
{
    float on = 0.0f;
    CSwitchCtrl s(nullptr, nullptr, nullptr, 0, 0, 52, 22, &on, 293, "MUTE", 0xffffff);
    s.onChange = Count;
    s.Move(0, 0);
    Drag(s, {{10, 10}});
    EXPECT_EQ(on, 1.0f);
    EXPECT_EQ(s.held, 0);
    Drag(s, {{10, 10}});
    EXPECT_EQ(on, 0.0f);
    EXPECT_EQ(g_changes, 2);
    on = 0.4f; // anything above 0 is on
    Drag(s, {{10, 10}});
    EXPECT_EQ(on, 0.0f);
    s.displayOnly = 1;
    Drag(s, {{10, 10}});
    EXPECT_EQ(on, 0.0f);
    EXPECT_EQ(g_changes, 3);
    EXPECT_TRUE(s.CaptionOff());
}

TEST_F(ValueControls, EffectSlotSwitchZoneTogglesAndAmountZoneDrags)
{
    float onOff = 0.0f, amount = 64.0f;
    CSwitchFaderCtrl slot(nullptr, nullptr, nullptr, 0, 0, 64, 22, &onOff, 389, "Reverb", 0x808080, &amount);
    slot.maxValue = 127.0f;
    slot.onChange = Count;
    slot.Move(0, 0);
    Drag(slot, {{50, 10}}); // the rightmost 25 pixels
    EXPECT_EQ(onOff, 1.0f);
    EXPECT_EQ(g_changes, 1);
    Drag(slot, {{10, 10}, {10, 10 - 32}}); // amount: 32 up is a quarter of the span
    EXPECT_EQ(onOff, 1.0f);
    EXPECT_NEAR(amount, 64.0f + 127.0f / 4, 1e-3);
    Drag(slot, {{10, 10}, {10, 400}});
    EXPECT_EQ(amount, 0.0f);
    EXPECT_EQ(GetNullPlatform().cursor, ControlCursor::UpDown);
    // A press on the switch that moves into the amount area does not drag the amount.
    amount = 10.0f;
    Drag(slot, {{50, 10}, {10, -50}});
    EXPECT_EQ(amount, 10.0f);
}

TEST_F(ValueControls, EmptyEffectSlotOnlyShowsItsHintWhenTheSettingsSayExactlyOne)
{
    float onOff = 1.0f, amount = 0.0f;
    CSwitchFaderCtrl slot(nullptr, nullptr, nullptr, 0, 0, 64, 22, &onOff, 389, "", 0x808080, &amount);
    slot.empty = 1;
    slot.Move(0, 0);
    EXPECT_EQ(slot.FrameIndex(), 2);
    Drag(slot, {{50, 10}});
    EXPECT_EQ(GetNullPlatform().messages, 0); // settings default to 0 here
    GetNullPlatform().settings["Settings/DisplayInfoMessagesFrench"] = 1;
    Drag(slot, {{50, 10}});
    EXPECT_EQ(GetNullPlatform().messages, 1);
    EXPECT_EQ(GetNullPlatform().lastMessageId, 390);
    EXPECT_EQ(onOff, 1.0f);
    EXPECT_EQ(GetNullPlatform().captures, 0);
}

struct ScrollCase {
    int total, visible;
    double pos;
    int position, thumbLength;
};

TEST_F(ValueControls, ScrollbarRangeAndPositionKeepTheThumbInTheTrack)
{
    // A 460-pixel bar: a 420-pixel track.
    ScrollCase cases[] = {
        {1500, 460, 214, 214, 128}, {1500, 460, 5000, 1042, 128}, {1500, 460, -3, 0, 128},
        {100, 100, 10, 0, 420},     {100, 200, 10, 0, 840},       {100000, 10, 50, 50, 10},
        {0, 10, 5, 0, 10},          {-5, 10, 5, 0, 10},
    };
    for (const ScrollCase& c : cases) {
        CScrollbarCtrl bar(nullptr, nullptr, nullptr, 5, 96, 460, 18, 1, 2);
        float bound = -1.0f;
        bar.value = &bound;
        bar.onChange = Count;
        bar.Move(0, 0);
        bar.active = 1;
        g_changes = 0;
        bar.SetRange(c.total, c.visible);
        bar.SetPos(c.pos);
        EXPECT_EQ(bar.position, c.position) << c.total << " " << c.pos;
        EXPECT_EQ(bar.thumbLength, c.thumbLength) << c.total;
        EXPECT_EQ(bound, (float)c.position);
        EXPECT_EQ(g_changes, 0); // SetPos never calls back
        EXPECT_GE(bar.thumbPos, 0.0);
    }
}

TEST_F(ValueControls, ScrollbarArrowsTrackThumbAndWheel)
{
    CScrollbarCtrl bar(nullptr, nullptr, nullptr, 0, 0, 460, 18, 1, 2);
    float bound = 0.0f;
    bar.value = &bound;
    bar.onChange = Count;
    bar.Move(0, 0);
    bar.active = 1;
    bar.SetRange(1000, 100); // 420-pixel track, 0.42 pixel per unit, 42-pixel thumb
    bar.SetPos(500);
    EXPECT_EQ(bar.position, 500);
    auto click = [&](int x) {
        bar.DispatchMouseDown(x, 9, 0);
        bar.DispatchMouseUp(x, 9, 0);
    };
    click(455); // second arrow: one unit
    EXPECT_EQ(bar.position, 501);
    click(5); // first arrow
    EXPECT_EQ(bar.position, 500);
    click(400); // track after the thumb: a page
    EXPECT_EQ(bar.position, 600);
    click(30); // track before the thumb
    EXPECT_EQ(bar.position, 500);
    EXPECT_EQ(g_changes, 4);
    // Drag the thumb by 42 pixels: 100 units.
    int start = 20 + (int)bar.thumbPos + 10;
    Drag(bar, {{start, 9}, {start + 42, 9}});
    EXPECT_EQ(bar.position, 600);
    EXPECT_EQ(bound, 600.0f);
    EXPECT_EQ(bar.dragging, 0);
    // Wheel: a horizontal bar goes forward for a positive delta.
    bar.DispatchMouseWheel(100, 9, 120 << 16);
    EXPECT_EQ(bar.position, 601);
    bar.DispatchMouseWheel(100, 9, -(120 << 16));
    EXPECT_EQ(bar.position, 600);
    // An arrow press at the end still calls back.
    bar.SetPos(0);
    g_changes = 0;
    click(5);
    EXPECT_EQ(bar.position, 0);
    EXPECT_EQ(g_changes, 1);
}

TEST_F(ValueControls, VerticalScrollbarWheelGoesBackForAPositiveDelta)
{
    GetNullPlatform().skinSizes[176] = {18, 120};
    GetNullPlatform().skinSizes[177] = {18, 80};
    CScrollbarCtrl bar(nullptr, nullptr, nullptr, 0, 0, 18, 240, 0, 2);
    bar.Move(0, 0);
    bar.active = 1;
    bar.SetRange(100, 10);
    bar.SetPos(50);
    bar.DispatchMouseWheel(9, 100, 120 << 16);
    EXPECT_EQ(bar.position, 49);
    bar.DispatchMouseWheel(9, 100, -(120 << 16));
    EXPECT_EQ(bar.position, 50);
    // An inactive bar ignores everything.
    bar.active = 0;
    bar.DispatchMouseWheel(9, 100, 120 << 16);
    bar.DispatchMouseDown(9, 5, 0);
    EXPECT_EQ(bar.position, 50);
}

TEST_F(ValueControls, ScrollbarWithNothingToScrollStaysAtZero)
{
    CScrollbarCtrl bar(nullptr, nullptr, nullptr, 0, 0, 30, 18, 1, 2); // track -10
    bar.Move(0, 0);
    bar.active = 1;
    bar.SetRange(100, 10);
    bar.SetPos(50);
    EXPECT_EQ(bar.position, 0);
    bar.DispatchMouseDown(29, 9, 0);
    bar.DispatchMouseWheel(5, 9, 120 << 16);
    EXPECT_EQ(bar.position, 0);
}

} // namespace

TEST_F(ValueControls, DoubleClickLeavesNoCaptureOrDragBehind)
{
    // Windows sends down, up, double click, up: the last release reaches no control (none was
    // pressed), so the double click itself must leave nothing held.
    float v = 0.5f, onOff = 0.0f, amount = 64.0f, bound = 0.0f;
    CScrollbarCtrl bar(nullptr, nullptr, nullptr, 0, 0, 460, 18, 1, 2);
    bar.value = &bound;
    bar.Move(0, 0);
    bar.active = 1;
    bar.SetRange(1000, 100);
    bar.SetPos(500);
    CFaderCtrl fader(nullptr, nullptr, nullptr, 0, 0, 160, 31, &v, 132, "LEVEL", 1, 0x808080);
    fader.Move(0, 0);
    CKnobCtrl knob(nullptr, nullptr, nullptr, 0, 0, 1, 1, &v, 201, nullptr, 0);
    knob.Move(0, 0);
    CSwitchFaderCtrl slot(nullptr, nullptr, nullptr, 0, 0, 64, 22, &onOff, 389, "Reverb", 0x808080, &amount);
    slot.maxValue = 127.0f;
    slot.Move(0, 0);
    int thumb = 20 + (int)bar.thumbPos + 10;
    struct Row {
        const char* what;
        CControl* control;
        int x, y;
    } rows[] = {{"scroll-bar thumb", &bar, thumb, 9}, {"scroll-bar arrow", &bar, 455, 9},
                {"fader", &fader, 80, 15},           {"knob", &knob, 20, 7},
                {"effect slot amount", &slot, 10, 10}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ResetNullPlatform();
        ASSERT_EQ(r.control->DispatchMouseDown(r.x, r.y, 0), r.control);
        r.control->DispatchMouseUp(r.x, r.y, 0);
        ASSERT_EQ(r.control->DispatchDoubleClick(r.x, r.y), r.control);
        EXPECT_EQ(GetNullPlatform().captures, GetNullPlatform().releases);
        EXPECT_EQ(bar.dragging, 0);
        // The pointer moves on with no button held: nothing follows it.
        int position = bar.position;
        float value = v, slotAmount = amount;
        r.control->DispatchMouseMove(r.x + 60, r.y + 40, false);
        EXPECT_EQ(bar.position, position);
        EXPECT_EQ(v, value);
        EXPECT_EQ(amount, slotAmount);
    }
    // A double click on an arrow still steps as a second click would.
    bar.SetPos(500);
    bar.DispatchMouseDown(455, 9, 0);
    bar.DispatchMouseUp(455, 9, 0);
    double afterClick = bar.thumbPos;
    bar.DispatchDoubleClick(455, 9);
    EXPECT_NEAR(bar.thumbPos - afterClick, bar.pixelsPerUnit, 1e-9);
}

TEST_F(ValueControls, KnobWithADefaultTurnedSlowlyLeavesTheDefault)
{
    float v = 0.0f;
    CKnobCtrl k(nullptr, nullptr, nullptr, 0, 0, 1, 1, &v, 201, nullptr, 0);
    k.minValue = -1.0f;
    k.hasDefault = 1;
    k.defaultValue = 0.0f;
    k.Move(0, 0);
    // Centre (20, 27); press straight above it, then turn clockwise 2 degrees at a time.
    k.DispatchMouseDown(20, 7, 0);
    for (int degrees = 2; degrees <= 90; degrees += 2) {
        double a = degrees * 3.14159265358979 / 180.0;
        k.DispatchMouseMove(20 + (int)std::lround(200 * std::sin(a)), 27 - (int)std::lround(200 * std::cos(a)), true);
    }
    k.DispatchMouseUp(0, 0, 0);
    // 90 degrees of pointer turn the knob 120 degrees; 20 of them are the default's dead zone.
    EXPECT_NEAR(v, (100.0 * 3.14159265 / 180.0) / (2 * 3.14159265 - 0.34906587) * 2.0, 0.02);
}
