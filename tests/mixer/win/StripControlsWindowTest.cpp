// The strip's own controls in a window under wine: scripted mouse and key input on the pattern
// selector, its mode switches, the keyboard, the XY pad, the EQ curve, the program selector, the
// step LEDs and, beside the strips, the arpeggiator panel, preset and rate selectors and a loop
// view; then a screenshot of full strips (strip-controls-screenshot.bmp in the test's folder) and
// the time one full redraw of a strip's controls takes into the window's memory bitmap.
#include "tests/controls/win/TestWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#include <cstring>
#include <string>
#include <vector>

#include "common/win/UiSeam.h"
#include "host/controls/ArpeggiatorCtrl.h"
#include "host/controls/ControlPlatform.h"
#include "host/controls/CreatorCtrl.h"
#include "host/controls/FilterCtrl.h"
#include "host/controls/InfoCtrl.h"
#include "host/controls/KeyboardExCtrl.h"
#include "host/controls/PatternSelCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/StripActions.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/WaveCtrl.h"
#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"
#include "tests/mixer/win/MenuByText.h"

namespace {

struct Sent {
    int index;
    float value;
};
std::vector<Sent> g_sent;

struct FakeLoops {
    float arrays[96] = {};
    unsigned char records[268] = {};
    const unsigned char* range[2] = {records, records + sizeof(records)};
    double counter[16] = {};
    int number[16];
    FakeLoops()
    {
        for (int p = 0; p < 16; ++p) {
            number[p] = 0;
            arrays[p] = 0.05f;
            arrays[16 + p] = 0.95f;
            arrays[32 + p] = 120.0f;
            arrays[48 + p] = 0.5f;
            arrays[64 + p] = 0.5f;
        }
        std::int32_t frames = 88200 * 2; // two bars at 120 BPM
        std::memcpy(records + 260, &frames, 4);
    }
};

} // namespace

TEST(StripControlsWindow, ScriptedInputScreenshotAndRedrawTime)
{
    CAudio audio;
    SetAudio(&audio);
    MenuByText menus;
    IUiAnswerer* oldAnswerer = UiSetAnswerer(&menus);
    {
        CTestWindow w(1300, 420, "KovaStudio strip controls");
        CInfoCtrl* info = w.Add(new CInfoCtrl(w.hwnd, nullptr, w.backDC, 0, 385, 1300, 35, 11, 400));
        GetControlHooks().mainInfoPanel = info;
        CInstrument* a = w.Add(new CInstrument(w.hwnd, nullptr, w.backDC, 0));
        CInstrument* b = w.Add(new CInstrument(w.hwnd, nullptr, w.backDC, 0));
        a->SetPos(0, 0);
        a->width = 1300;
        a->height = 120;
        a->tag = 0;
        b->SetPos(0, 122);
        b->width = 1300;
        b->height = 120;
        b->tag = 1;
        b->keyboardOn = 1.0f;
        CopyText(a->title, "KovaDrums");
        CopyText(b->title, "KovaSynthI");
        audio.instruments = {a, b};

        float arp[8] = {3, 2, 1, 0, 2, 7, 2, 3};
        auto* panel = w.Add(new CArpeggiatorCtrl(w.hwnd, nullptr, w.backDC, 10, 262, 250, 80, 0x303030));
        panel->Bind(&arp[0], &arp[1], &arp[2], &arp[3], &arp[4], &arp[5], &arp[6], &arp[7]);
        static std::vector<CControl*> arpNotified;
        panel->onChange = [](CControl* c) { arpNotified.push_back(c); };
        panel->SetCallbacks();
        float preset = 1.0f;
        auto* presets = w.Add(new CPresetSelectorCtrl(w.hwnd, nullptr, w.backDC, 290, 262, 204, 38, 0x303030,
                                                      &preset, 311, "Presets"));
        presets->titleColour = 0xc0c0c0;
        presets->maxValue = 4.0f;
        static int presetCommand = 0;
        presets->onMenu = [](int command, int) { presetCommand = command; };
        float rate = 3.0f;
        auto* rates = w.Add(
            new CSwitchSelectorCtrl(w.hwnd, nullptr, w.backDC, 520, 262, 120, 38, 0x303030, &rate, 308, 5, "RANDOM"));
        FakeLoops loops;
        a->plugin->waveBegin = loops.arrays;
        a->plugin->waveInfos = loops.range;
        a->plugin->waveCounter = loops.counter;
        a->plugin->waveNumber = loops.number;
        auto* wave = w.Add(new CWaveCtrl(w.hwnd, a, w.backDC, 670, 262, 460, 45, -1));
        wave->instrument = a;
        for (size_t x = 0; x < wave->upperEnvelope.size(); ++x) {
            float t = (float)x / 460.0f;
            float e = 0.8f * (1.0f - t) * (0.6f + 0.4f * std::fabs(std::sin(t * 60.0f)));
            wave->upperEnvelope[x] = -e;
            wave->lowerEnvelope[x] = e;
        }
        w.Layout();
        w.Layout(); // the relative places set by one move take effect at the next
        GetStripActions().setPluginParameter = [](CInstrument*, int index, float value) {
            g_sent.push_back({index, value});
        };

        CPatternSelCtrl* sel = a->patternSelector;
        ASSERT_TRUE(sel->visible);
        ASSERT_FALSE(b->patternSelector->visible);
        ASSERT_TRUE(b->keyboard->visible);
        ASSERT_TRUE(a->eqCurve->visible);
        ASSERT_TRUE(a->ballPad->visible);
        auto cellX = [&](int n) { return sel->absX + n * sel->cellWidth + sel->cellWidth / 2; };
        int rowY = sel->absY + sel->rowTop + sel->cellHeight / 2;

        // Pattern selector: select 2, copy 2 onto 6 with a right drag, CHAIN mode, toggle chains.
        for (int n : {0, 1, 2, 3, 5, 9})
            a->patterns[n]->AddNote(0.0f, 1.0f, 36 + n, 100);
        w.Click(cellX(2), rowY);
        EXPECT_EQ(a->selectedPattern, 2);
        w.Press(cellX(2), rowY, 1);
        w.MoveTo(cellX(4), rowY);
        w.MoveTo(cellX(6), rowY);
        w.Release(cellX(6), rowY, 1);
        EXPECT_EQ(a->patterns[6]->notes.size(), 1u);
        CSwitchCtrl* chain = sel->chainSwitch;
        w.Click(chain->absX + 5, chain->absY + 10);
        EXPECT_EQ(a->chainMode, 1.0f);
        EXPECT_EQ(a->loopMode, 0.0f);
        for (int n : {1, 3, 5})
            w.Click(cellX(n), rowY, 1);
        EXPECT_EQ(a->chainFlags[3], 1);

        // Step LEDs.
        a->stepLeds->SetStep(5, 16);
        EXPECT_EQ(a->stepLeds->currentLed, 5);

        // Keyboard: a note name on hover, a played key held until the release; range marks.
        CKeyboardExCtrl* keys = b->keyboard;
        int keyY = keys->absY + 50;
        auto keyX = [&](int key) { return keys->absX + CKeyboardExCtrl::KeyX(key) - keys->scrollX + 5; };
        w.MoveTo(keyX(48) - 1, keyY); // the control hovered before clears the panel as it is left
        w.MoveTo(keyX(48), keyY);
        ASSERT_EQ(info->lines.size(), 1u);
        EXPECT_EQ(info->lines[0], "C3");
        w.Press(keyX(48), keyY);
        EXPECT_EQ(keys->heldKeys, (std::vector<int>{48}));
        w.Release(keyX(48), keyY);
        EXPECT_TRUE(keys->heldKeys.empty());
        b->keyRangeLearn = 1;
        w.Click(keyX(55), keyY);
        EXPECT_EQ(b->midiKeyTo, 55);
        EXPECT_EQ(keys->rangeHigh, 55);
        // Scrolled one octave up by the scroll bar's right arrow.
        CScrollbarCtrl* bar = b->keyboardScroll;
        w.Click(bar->absX + bar->width - 5, bar->absY + 9);
        EXPECT_EQ(keys->scrollX, bar->position);

        // XY pad: two balls, the first dragged right and down.
        CBall* ball = a->balls[0];
        ball->horizontalParams.PushBack(CParamEvent::InitRange("cutoff", 0, 127));
        ball->verticalParams.PushBack(CParamEvent::InitRange("reso", 0, 127));
        CBall* second = new CBall();
        second->horizontalParams.PushBack(CParamEvent::InitRange("decay", 10, 120));
        second->verticalParams.PushBack(CParamEvent::InitRange("drive", 0, 90));
        second->x = 96.0f;
        second->y = 30.0f;
        a->balls.PushBack(second);
        CCreatorCtrl* pad = a->ballPad;
        int bl = 0, bt = 0;
        pad->BallPlace(ball->x, ball->y, &bl, &bt);
        w.DragTo(bl + 9, bt + 9, bl + 9 - 50, bt + 9 + 20);
        EXPECT_LT(ball->x, 64.0f);
        EXPECT_GT(ball->y, 64.0f);

        // EQ curve: the middle band up, the high band down.
        CFilterCtrl* eq = a->eqCurve;
        int eqMid = eq->absY + eq->height / 2;
        w.DragTo(eq->absX + eq->MarkerX(1), eqMid, eq->absX + eq->MarkerX(1) + 10, eqMid - 20);
        EXPECT_GT(a->eqGain[1], 0.4f);
        w.DragTo(eq->absX + eq->MarkerX(2), eqMid, eq->absX + eq->MarkerX(2) + 5, eqMid + 14);
        EXPECT_LT(a->eqGain[2], -0.2f);
        EXPECT_EQ(a->draggedEqBand, -1);

        // Program selector: the right arrow of a strip without a plug-in changes nothing.
        CSelectorCtrl* programs = a->programSelector;
        ASSERT_TRUE(programs->visible);
        w.Click(programs->absX + programs->width - 10, programs->absY + 10);
        EXPECT_EQ(programs->pressedZone, -1);

        // Arpeggiator panel: RANDOM in the mode box; the hole menu binds by field.
        menus.want = "UP";
        w.Click(panel->absX + 200, panel->absY + 5);
        EXPECT_EQ(arp[0], 0.0f);
        ASSERT_EQ(arpNotified.size(), 1u);
        EXPECT_EQ(arpNotified[0], panel->modeMenu);
        menus.want = "RANDOM";
        w.Click(panel->absX + 200, panel->absY + 5);
        EXPECT_EQ(arp[0], 3.0f);
        menus.want = "1/16";
        w.Click(panel->absX + 220, panel->absY + 70);
        EXPECT_EQ(arp[6], 4.0f); // gate, the right-hand box of the last row

        // Preset and rate selectors.
        w.Click(presets->absX + 2 * 34 + 5, presets->absY + 25);
        EXPECT_EQ(preset, 2.0f);
        menus.want = "Add Preset";
        w.Click(presets->absX + 5 * 34 + 5, presets->absY + 25, 1);
        EXPECT_EQ(presetCommand, 1);
        w.Click(rates->absX + 24 + 5, rates->absY + 25);
        EXPECT_EQ(rate, 2.0f);

        // Loop view: a right click in the middle plays the selected pattern from there.
        g_sent.clear();
        w.Click(wave->absX + wave->width / 2, wave->absY + 20, 1);
        ASSERT_FALSE(g_sent.empty());
        EXPECT_EQ(g_sent.back().index, 0x20110 + a->selectedPattern);
        EXPECT_FLOAT_EQ(g_sent.back().value, 0.5f);
        EXPECT_EQ(a->patterns[a->selectedPattern]->stepCount, 28); // 0.9 of two bars, 28.8 steps

        // The look of full strips: a chord held, a few cells lit, the info panel at rest.
        a->blinkPhase = 1;
        w.MoveTo(5, 380);
        for (int k : {48, 55, 60, 64, 67, 70})
            keys->heldKeys.push_back(k);
        keys->rangeLow = 36;
        keys->rangeHigh = 96;
        info->Clear(-1);
        info->AddStringId(127);
        w.RedrawAll();
        EXPECT_NE(w.Pixel(cellX(2), rowY), (COLORREF)0x303030);
        ASSERT_TRUE(w.SaveBmp("strip-controls-screenshot.bmp"));

        // One full redraw of a strip's controls into the window's memory bitmap.
        LARGE_INTEGER f, t0, t1;
        QueryPerformanceFrequency(&f);
        const int rounds = 300;
        double micros[2];
        CInstrument* strips[2] = {a, b};
        for (int s = 0; s < 2; ++s) {
            strips[s]->Redraw(false);
            QueryPerformanceCounter(&t0);
            for (int i = 0; i < rounds; ++i)
                strips[s]->Redraw(false);
            GdiFlush();
            QueryPerformanceCounter(&t1);
            micros[s] = (double)(t1.QuadPart - t0.QuadPart) * 1e6 / (double)f.QuadPart / rounds;
        }
        if (std::getenv("KOVA_PROFILE_STRIP"))
            for (CControl* c : a->children) {
                QueryPerformanceCounter(&t0);
                for (int i = 0; i < 100; ++i)
                    c->Redraw(false);
                QueryPerformanceCounter(&t1);
                std::printf("  %-28s %7.1f us\n", typeid(*c).name(),
                            (double)(t1.QuadPart - t0.QuadPart) * 1e6 / (double)f.QuadPart / 100);
            }
        std::printf("full strip redraw into a memory bitmap: %.0f us (pattern selector, EQ, XY pad), "
                    "%.0f us (keyboard)\n",
                    micros[0], micros[1]);
        RecordProperty("strip_redraw_us", (int)micros[0]);
        RecordProperty("keyboard_strip_redraw_us", (int)micros[1]);

        a->plugin->waveBegin = nullptr;
        a->plugin->waveInfos = nullptr;
        a->plugin->waveCounter = nullptr;
        a->plugin->waveNumber = nullptr;
        audio.instruments.clear();
        GetControlHooks().mainInfoPanel = nullptr;
        GetStripActions() = StripActions();
    }
    UiSetAnswerer(oldAnswerer);
    SetAudio(nullptr);
}
