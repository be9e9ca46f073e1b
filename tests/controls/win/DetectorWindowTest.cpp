// The pattern detector view in a real window under wine: a drum loop as its sound, the readout in
// an info panel, a note added by a click, the slide and tempo drags by scripted mouse messages,
// pixel probes of the picture and a screenshot.
#include "TestWindow.h"

#include "host/controls/DetectorCtrl.h"
#include "host/controls/InfoCtrl.h"

#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/OnsetDetector.h"
#include "host/engine/SwapList.h"
#include "host/engine/TextUtil.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

CInfoCtrl* g_panel = nullptr;
void ShowInfo(const std::vector<const char*>& lines, int columnWidth, int)
{
    g_panel->Clear(columnWidth);
    for (const char* l : lines)
        g_panel->AddLine(l);
    g_panel->DrawAndBlit();
}

// Two bars of a loop at 120 beats per minute: kick on the beats, snare on 2 and 4, hats on the
// off-steps, and a 128 Hz bass note on the third step of each bar.
std::vector<float> DrumLoop(int steps, int samplesPerStep, float rate)
{
    std::vector<float> w((size_t)steps * samplesPerStep, 0.0f);
    uint32_t r = 7;
    auto noise = [&r]() {
        r = r * 1664525u + 1013904223u;
        return (float)(r >> 9) / 4194304.0f - 1.0f;
    };
    for (int s = 0; s < steps; ++s) {
        size_t start = (size_t)s * samplesPerStep;
        for (int i = 0; i < samplesPerStep; ++i) {
            float t = (float)i / rate;
            float v = 0.0f;
            if (s % 4 == 0)
                v += 0.8f * std::exp(-t * 18.0f) *
                     std::sin(6.2831853f * (55.0f + 60.0f * std::exp(-t * 30.0f)) * t);
            if (s % 8 == 4)
                v +=
                    0.5f * std::exp(-t * 25.0f) * (0.6f * noise() + 0.4f * std::sin(6.2831853f * 190.0f * t));
            if (s % 2 == 1)
                v += 0.18f * std::exp(-t * 90.0f) * noise();
            if (s % 16 == 2 && i < samplesPerStep)
                v += 0.3f * std::sin(6.2831853f * 128.0f * t);
            w[start + i] += v;
        }
    }
    return w;
}

TEST(DetectorWindow, ReadoutClickDragsAndScreenshot)
{
    CAudio audio;
    SetAudio(&audio);
    audio.sampleRate = 44100;
    audio.tempo = 120.0f;
    const int S = 5512;
    std::vector<float> wave = DrumLoop(32, S, 44100.0f);
    // The curve: the sound's envelope, with a mark at every onset the detector finds.
    std::vector<float> curve(wave.size(), 0.0f);
    float env = 0.0f;
    for (size_t i = 0; i < wave.size(); ++i) {
        float a = std::fabs(wave[i]);
        env = a > env ? a : env * 0.9995f;
        curve[i] = 0.6f * env;
    }
    std::vector<uint32_t> onsets = DetectOnsetBlocks(wave.data(), wave.size(), 44100.0f);
    EXPECT_GE(onsets.size(), 16u);
    for (uint32_t b : onsets)
        for (size_t i = (size_t)b * 256; i < (size_t)b * 256 + 256 && i < curve.size(); ++i)
            curve[i] = 0.95f;
    audio.detectorWave = wave.data();
    audio.detectorCurve = curve.data();
    audio.detectorWaveLength = (int32_t)wave.size();
    audio.detectorThreshold = 0.6f;

    CTestWindow w(410, 390, "Pattern detector");
    auto* view = w.Add(new CDetectorCtrl(w.hwnd, nullptr, w.backDC, 5, 45, 400, 300));
    g_panel = w.Add(new CInfoCtrl(w.hwnd, nullptr, w.backDC, 5, 350, 400, 32, 11, 400));
    view->onReadout = ShowInfo;
    CInstrument strip;
    strip.selectedPattern = 0;
    view->instrument = &strip;
    w.Layout();

    const int top = 45 + view->topMargin; // picture row 0
    const int C = (300 - 10 - 2) / 2;
    // The threshold line: 2^(5 * 0.6 - 5) of the half height above the centre.
    int threshold = C - (int)(0.25f * 144.0f);
    EXPECT_EQ(w.Pixel(5 + 200, top + threshold), (COLORREF)0x8080FF);
    // The kick at the first step reaches far below the centre in the first columns.
    int below = 0;
    for (int x = 5 + 1; x <= 5 + 6; ++x)
        for (int y = top + C + 20; y < top + 288; ++y)
            below += w.Pixel(x, y) == (COLORREF)0xFF8080;
    EXPECT_GT(below, 30);

    // The readout of the bass step, then a click adds its pitch to the strip's pattern.
    int x2 = 5 + 2 * 24 + 12;
    w.MoveTo(x2, 150);
    int pitch = DetectorPitch(EngineDetectorSound(), 2);
    ASSERT_GE(pitch, 0);
    char expected[64];
    char key[8];
    ASSERT_TRUE(FormatNoteName(pitch + 24, key));
    std::snprintf(expected, sizeof expected, "STEP: 3    Note: %i  Key: %s", pitch, key);
    ASSERT_EQ(g_panel->lines.size(), 1u);
    EXPECT_EQ(g_panel->lines[0], expected);
    w.Click(x2, 150);
    ASSERT_EQ(strip.patterns[0]->notes.size(), 1u);
    EXPECT_EQ(strip.patterns[0]->notes[0]->start, 2.0f);
    EXPECT_EQ(strip.patterns[0]->notes[0]->key, pitch);
    w.MoveTo(5 + 6 * 24 + 3, 150); // a silent step: no pitch
    EXPECT_EQ(g_panel->lines[0], "STEP: 7");

    // Right drag in the left quarter: the sound slides; two steps' width is 20000 samples.
    COLORREF before[288];
    for (int y = 0; y < 288; ++y)
        before[y] = w.Pixel(5 + 100, top + y);
    w.Press(5 + 60, 150, 1);
    EXPECT_EQ(view->dragMode, 0);
    w.MoveTo(5 + 36, 150);
    w.MoveTo(5 + 12, 150);
    w.Release(5 + 12, 150, 1);
    EXPECT_EQ(view->dragMode, -1);
    EXPECT_EQ(audio.detectorOffset.load(), 20000);
    int changed = 0;
    for (int y = 0; y < 288; ++y)
        changed += w.Pixel(5 + 100, top + y) != before[y];
    EXPECT_GT(changed, 5);
    // And back.
    w.Press(5 + 12, 150, 1);
    w.MoveTo(5 + 60, 150);
    w.Release(5 + 60, 150, 1);
    EXPECT_EQ(audio.detectorOffset.load(), 0);

    // Right drag in the right three quarters: the tempo, 3 per step's width.
    w.Press(5 + 200, 150, 1);
    EXPECT_EQ(view->dragMode, 1);
    w.MoveTo(5 + 224, 150);
    w.MoveTo(5 + 248, 150);
    w.Release(5 + 248, 150, 1);
    EXPECT_EQ(audio.tempo, 126.0f);
    audio.tempo = 120.0f;

    w.MoveTo(x2, 150);
    w.RedrawAll();
    ASSERT_TRUE(w.SaveBmp("detector-screenshot.bmp"));
    view->instrument = nullptr;
    audio.detectorWave = nullptr;
    audio.detectorCurve = nullptr;
    SetAudio(nullptr);
    FreeAllRetired();
}

} // namespace
