// The strip's own controls over a real strip: the pattern selector's cells, marks, copies and
// chain toggles, the step LEDs, the XY pad's grab and drag, the EQ curve's selection and drags.
// Natively only: the controls draw through the stand-in platform here (the Windows build runs
// them in a window, tests/mixer/win).
#ifndef _WIN32
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/DrumProtocol.h"
#include "host/controls/CreatorCtrl.h"
#include "host/controls/FaderCtrl.h"
#include "host/controls/FilterCtrl.h"
#include "host/controls/PatternSelCtrl.h"
#include "host/controls/StripActions.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/null/NullPlatform.h"
#include "host/engine/Audio.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

namespace {

struct Sent {
    int index;
    float value;
};
std::vector<Sent> g_sent;

struct StripFixture : ::testing::Test {
    CAudio audio;
    CInstrument* strip = nullptr;
    void SetUp() override
    {
        ResetNullPlatform();
        NullPlatform& p = GetNullPlatform();
        p.skinSizes[317] = {7 * 29, 32};
        p.skinSizes[283] = {48, 9};
        p.skinSizes[259] = {18, 18};
        p.skinSizes[313] = {1500, 57};
        SetAudio(&audio);
        strip = new CInstrument(nullptr, nullptr, nullptr, 0);
        strip->SetPos(0, 0);
        strip->width = 1300;
        strip->height = 120;
        strip->Move(0, 0);
        strip->Move(0, 0);
        GetStripActions().setPluginParameter = [](CInstrument*, int index, float value) {
            g_sent.push_back({index, value});
        };
        g_sent.clear();
    }
    void TearDown() override
    {
        delete strip;
        SetAudio(nullptr);
    }
    CPatternSelCtrl& Sel() { return *strip->patternSelector; }
    int CellX(int n) { return Sel().absX + n * Sel().cellWidth + 3; }
    int RowY() { return Sel().absY + Sel().rowTop + 5; }
    void RightDrag(int from, std::vector<int> via, int to)
    {
        Sel().DispatchMouseDown(CellX(from), RowY(), 1);
        for (int x : via)
            Sel().DispatchMouseMove(x, RowY(), true);
        Sel().DispatchMouseUp(CellX(to), RowY(), 1);
    }
};

TEST_F(StripFixture, PatternSelectorLayoutAndCells)
{
    EXPECT_EQ(Sel().width, 16 * 29);
    EXPECT_EQ(Sel().rowTop, 40);
    EXPECT_EQ(Sel().loopSwitch->value, &strip->loopMode);
    EXPECT_EQ(Sel().loopSwitch->absY, Sel().absY + 77);
    EXPECT_FALSE(Sel().swingFader->visible);
    // Frames: selected (forced) is 2, empty cells 5/6 by strip parity, a chain member 1 in CHAIN.
    COLORREF colour = 0;
    strip->tag = 1;
    EXPECT_EQ(Sel().CellFrame(0, true, &colour), 2);
    EXPECT_EQ(colour, 0u);
    EXPECT_EQ(Sel().CellFrame(3, true, &colour), 5);
    EXPECT_EQ(colour, 0x242424u);
    strip->patterns[4]->AddNote(0, 1, 60, 100);
    EXPECT_EQ(Sel().CellFrame(4, true, nullptr), 0);
    strip->chainFlags[4] = 1;
    EXPECT_EQ(Sel().CellFrame(4, true, nullptr), 0);
    strip->chainMode = 1.0f;
    EXPECT_EQ(Sel().CellFrame(4, true, nullptr), 1);
    // Blinking: unforced and phase 0 shows the playing cell unlit.
    strip->blinkPhase = 0;
    EXPECT_NE(Sel().CellFrame(0, false, nullptr), 2);
    // A press left of the cells, below the row or on the 17th cell position selects nothing.
    EXPECT_EQ(Sel().CellAt(Sel().absX - 1, RowY()), -1);
    EXPECT_EQ(Sel().CellAt(CellX(2), Sel().absY + 10), -1);
    EXPECT_EQ(Sel().CellAt(Sel().absX + 16 * 29 + 2, RowY()), -1);
}

TEST_F(StripFixture, PatternSelectorSelectsCopiesAndToggles)
{
    Sel().SetVisible(true);
    Sel().DispatchMouseDown(CellX(5), RowY(), 0);
    EXPECT_EQ(strip->selectedPattern, 5);
    EXPECT_EQ(strip->playingPattern, 5);

    strip->patterns[3]->AddNote(2, 1, 64, 90);
    strip->patterns[3]->stepCount = 32;
    strip->mixParams[0]->patternEvents[3].PushBack(new CEventPoint(1.0f, 0.5f));
    RightDrag(3, {CellX(5), CellX(7)}, 7);
    ASSERT_EQ(strip->patterns[7]->notes.size(), 1u);
    EXPECT_EQ(strip->patterns[7]->notes[0]->key, 64);
    EXPECT_EQ(strip->patterns[7]->stepCount, 32);
    EXPECT_EQ(strip->mixParams[0]->patternEvents[7].size(), 1u);
    EXPECT_EQ(Sel().markCell, -1);
    EXPECT_EQ(Sel().dropCell, -1);

    // Back onto the source after visiting another cell: in LOOP mode nothing changes.
    RightDrag(3, {CellX(9)}, 3);
    EXPECT_EQ(strip->patterns[9]->notes.size(), 0u);
    EXPECT_EQ(strip->chainFlags[3], 0);

    // Dropped off the row without visiting a cell, or beyond the sixteen: nothing is copied.
    RightDrag(3, {Sel().absX + 16 * 29 + 10, Sel().absX - 40}, 3 + 20);
    for (int n = 8; n < 16; ++n)
        EXPECT_EQ(strip->patterns[n]->notes.size(), 0u) << n;

    // CHAIN mode on a drum strip: right clicks toggle and send the mask.
    strip->plugin->isDrums = 1;
    strip->chainMode = 1.0f;
    strip->loopMode = 0.0f;
    RightDrag(0, {}, 0);
    RightDrag(15, {}, 15);
    EXPECT_EQ(strip->chainFlags[0], 1);
    EXPECT_EQ(strip->chainFlags[15], 1);
    ASSERT_FALSE(g_sent.empty());
    EXPECT_EQ(g_sent.back().index, drum_protocol::kHostPatternsUsed);
    EXPECT_EQ(g_sent.back().value, (float)0x8001);
}

TEST_F(StripFixture, PatternModesAndSwingGoToTheDrumMachine)
{
    strip->plugin->isDrums = 1;
    Sel().SetVisible(true);
    CSwitchCtrl* chain = Sel().chainSwitch;
    chain->DispatchMouseDown(chain->absX + 3, chain->absY + 3, 0);
    EXPECT_EQ(strip->chainMode, 1.0f);
    EXPECT_EQ(strip->loopMode, 0.0f);
    ASSERT_FALSE(g_sent.empty());
    EXPECT_EQ(g_sent.back().index, drum_protocol::kHostGroup);
    EXPECT_EQ(g_sent.back().value, 1.0f);
    strip->swing = 0.25f;
    CPatternSelCtrl::OnSwingChange(Sel().swingFader);
    EXPECT_STREQ(Sel().swingFader->valueText, "25");
    EXPECT_EQ(g_sent.back().index, drum_protocol::kHostSwing);
}

TEST_F(StripFixture, StepLedsRedrawOnlyWhatChanged)
{
    CStepLedCtrl& leds = *strip->stepLeds;
    leds.SetVisible(true);
    EXPECT_EQ(leds.ledWidth, 12);
    leds.SetStep(0, 64);
    EXPECT_EQ(leds.ledsDrawn, 16); // only what fits in 195 pixels
    leds.ledsDrawn = 0;
    leds.SetStep(0, 64);
    EXPECT_EQ(leds.ledsDrawn, 0);
    leds.SetStep(1, 64);
    EXPECT_EQ(leds.ledsDrawn, 2);
    EXPECT_EQ(leds.LedFrame(1), 1);
    strip->tag = 2;
    EXPECT_EQ(leds.LedFrame(1), 3);
    EXPECT_EQ(leds.LedFrame(20), -1);
}

TEST_F(StripFixture, XyPadGrabAndDrag)
{
    CCreatorCtrl& pad = *strip->ballPad;
    ASSERT_EQ(strip->balls.size(), 1u);
    CBall* a = strip->balls[0];
    CBall* b = new CBall();
    strip->balls.PushBack(b);
    // A ball with only vertical assignments is centred horizontally when drawn.
    a->verticalParams.PushBack(CParamEvent::InitRange("v", 0, 127));
    b->horizontalParams.PushBack(CParamEvent::InitRange("h", 0, 127));
    b->verticalParams.PushBack(CParamEvent::InitRange("v", 0, 127));
    a->x = 10.0f;
    a->y = 64.0f;
    b->x = 64.0f;
    b->y = 64.0f;
    pad.SetVisible(true);
    pad.Draw();
    EXPECT_EQ(a->x, 64.0f);
    // The horizontal axis drives the strip's level (mix parameter 0) over its whole range.
    CParamEvent* levelAxis = CParamEvent::InitRange("level", 0, 127);
    levelAxis->target = CParamEvent::kTargetMix;
    levelAxis->index = 0;
    a->horizontalParams.PushBack(levelAxis);
    // Overlapping: the first in the list is grabbed.
    int l = 0, t = 0;
    pad.BallPlace(64.0f, 64.0f, &l, &t);
    float levelBefore = strip->level;
    pad.DispatchMouseDown(l + 5, t + 5, 0);
    EXPECT_EQ(pad.grabbed, 0);
    // Dragged far past the edges: clamped.
    pad.DispatchMouseMove(l + 5 + 1000, t + 5 - 1000, true);
    pad.DispatchMouseUp(l + 5 + 1000, t + 5 - 1000, 0);
    EXPECT_EQ(a->x, 127.0f);
    EXPECT_EQ(a->y, 0.0f);
    // Every move applies the ball: the level is at the top of its range.
    EXPECT_NE(strip->level, levelBefore);
    EXPECT_GT(strip->level, 120.0f);
    // The list shrinks under a standing grab: the pad draws and drags as with none.
    strip->balls.Erase(0);
    strip->balls.Erase(0);
    EXPECT_EQ(pad.GrabbedBall(), nullptr);
    pad.Draw();
    pad.DispatchMouseMove(l, t, true);
    // A right click on nothing still opens the ball window.
    static int opened = 0;
    GetStripActions().openBallWindow = [](CInstrument*) { ++opened; };
    pad.DispatchMouseDown(pad.absX + 1, pad.absY + 1, 1);
    EXPECT_EQ(opened, 1);
}

TEST_F(StripFixture, EqCurveSelectionAndDrags)
{
    CFilterCtrl& eq = *strip->eqCurve;
    eq.SetVisible(true);
    // Flat with all gains 0.
    eq.ComputeCurves();
    for (double r : eq.response)
        EXPECT_EQ(r, 0.0);
    for (int y : eq.bandY[1])
        EXPECT_EQ(y, 40);
    char text[96];
    eq.ReadoutText(text, sizeof(text));
    EXPECT_STREQ(text, ""); // nothing selected
    // Equally near two markers: the lower band.
    float f1 = strip->eqFreq[1];
    strip->eqFreq[1] = strip->eqFreq[0];
    EXPECT_EQ(eq.NearestBand(eq.MarkerX(0) + 7), 0);
    strip->eqFreq[1] = f1;
    int m0 = eq.MarkerX(0), m1 = eq.MarkerX(1);
    EXPECT_EQ(eq.NearestBand(m0), 0);
    EXPECT_EQ(eq.NearestBand(m1 - 1), 1);
    EXPECT_EQ(eq.NearestBand(219), 2);
    // Drag band 1 up by half the height: +1 and no further; then the readout names it.
    int x = eq.absX + m1, y = eq.absY + 40;
    eq.DispatchMouseDown(x, y, 0);
    eq.DispatchMouseMove(x, y - 40, true);
    EXPECT_EQ(strip->eqGain[1], 1.0f);
    eq.DispatchMouseMove(x, y - 80, true);
    EXPECT_EQ(strip->eqGain[1], 1.0f);
    EXPECT_EQ(strip->draggedEqBand, 1);
    eq.ReadoutText(text, sizeof(text));
    EXPECT_EQ(std::string(text), "499Hz    1.95     20.00dB");
    eq.DispatchMouseUp(x, y - 80, 0);
    EXPECT_EQ(eq.selectedBand, -1);
    EXPECT_EQ(strip->draggedEqBand, -1);
    // The summed curve: band 1 at +20 dB lifts the centre to the top.
    eq.ComputeCurves();
    EXPECT_NEAR(eq.response[(size_t)m1], -40.0, 1.0);
    // Q drag with the right button, from the right of the marker: moving right lowers it.
    float q = strip->eqQ[2];
    int x2 = eq.absX + eq.MarkerX(2) + 2;
    eq.DispatchMouseDown(x2, y, 1);
    eq.DispatchMouseMove(x2 + 22, y, true);
    eq.DispatchMouseUp(x2 + 22, y, 1);
    EXPECT_NEAR(strip->eqQ[2], q - 0.1f, 1e-5f);
}

} // namespace
#endif
