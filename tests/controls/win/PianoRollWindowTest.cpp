// The piano roll's note editor in a real window under wine: notes painted and moved with scripted
// mouse messages, a rubber-band selection, undo, pixel probes of the picture and a screenshot.
#include "TestWindow.h"

#include "host/controls/InfoCtrl.h"
#include "host/controls/PianoRollCtrl.h"

#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

CInfoCtrl* g_info = nullptr;
void ShowInfo(const std::vector<const char*>& lines, int columnWidth, int)
{
    g_info->Clear(columnWidth);
    for (const char* l : lines)
        g_info->AddLine(l);
    g_info->DrawAndBlit();
}

TEST(PianoRollWindow, PaintSelectUndoAndScreenshot)
{
    CAudio audio;
    SetAudio(&audio);
    CTestWindow w(900, 470, "Piano Roll");
    auto* roll = w.Add(new CPianoRollCtrlEx(w.hwnd, nullptr, w.backDC, 10, 10, 860, 400));
    g_info = w.Add(new CInfoCtrl(w.hwnd, nullptr, w.backDC, 10, 420, 860, 40, 11, 400));
    roll->onInfo = &ShowInfo;
    CInstrument strip;
    strip.stepNumber = 64;
    CPattern* pattern = strip.PatternAt(0);
    ASSERT_NE(pattern, nullptr);
    pattern->stepCount = 32;
    // A bass line and a few chords at mixed velocities.
    int bass[] = {48, 48, 55, 53, 48, 48, 51, 53};
    for (int i = 0; i < 8; ++i)
        pattern->AddNote((float)(i * 4), 2.0f, bass[i], 70 + i * 7);
    for (int bar = 0; bar < 2; ++bar)
        for (int k : {60, 63, 67})
            pattern->AddNote((float)(bar * 16 + 8), 6.0f, k + bar * 2, 110);
    CNoteEditor& e = roll->editor;
    e.ppk = 12;
    e.pps = 24;
    e.firstKeyRow = 127 - 74; // keys 74 down to 45
    roll->SetStrip(&strip);
    roll->SetPattern(pattern);
    w.Layout();
    w.RedrawAll();

    auto px = [&](float t) { return 10 + e.keyboardWidth + (int)((t - (float)e.firstStep) * (float)e.pps); };
    auto py = [&](int key) { return 10 + 30 + e.RowOf(key) * e.ppk + e.ppk / 2; };

    // Velocity shading: a note of velocity 110 is grey (110 + 128) mod 256.
    EXPECT_EQ(w.Pixel(px(9.5f), py(60)), RGB(238, 238, 238));
    // Painting a run of four cells on key 57 adds four notes in one undo group.
    size_t before = pattern->notes.size();
    w.Press(px(16.5f), py(57));
    for (int s = 17; s <= 19; ++s)
        w.MoveTo(px((float)s + 0.5f), py(57));
    w.Release(px(19.5f), py(57));
    ASSERT_EQ(pattern->notes.size(), before + 4);
    EXPECT_EQ(w.Pixel(px(18.5f), py(57)), RGB(255, 255, 255));
    e.Undo();
    EXPECT_EQ(pattern->notes.size(), before);
    e.Redo();
    EXPECT_EQ(pattern->notes.size(), before + 4);

    // A left drag moves a note; the pattern keeps its order.
    w.Press(px(4.5f), py(48));
    w.MoveTo(px(5.5f), py(48));
    w.MoveTo(px(6.5f), py(50));
    w.Release(px(6.5f), py(50));
    EXPECT_NE(FindPatternNote(pattern, CNote(6.0f, 2.0f, 50, 77)), -1);

    // A rubber band with the right button selects the second chord; its notes are framed.
    w.Press(px(23.5f), py(70), 1);
    w.MoveTo(px(25.0f), py(64));
    w.MoveTo(px(26.5f), py(61));
    w.Release(px(26.5f), py(61), 1);
    EXPECT_EQ(e.selection.size(), 3u);
    roll->Redraw(true);
    int top = 10 + 30 + e.RowOf(69) * e.ppk;
    EXPECT_EQ(w.Pixel(px(28.0f), top), RGB(64, 128, 255)); // frame line above the top note

    // The play column lights the notes under it.
    roll->SetPlayStep(0);
    EXPECT_EQ(w.Pixel(px(0.5f), py(48)), RGB(128, 128, 255));
    roll->SetPlayStep(-1);
    roll->SetPlayStep(2);
    roll->Redraw(true);
    w.RedrawAll();
    ASSERT_TRUE(w.SaveBmp("pianoroll-screenshot.bmp"));

    // A ruler click that makes the pattern reach past the song's end lengthens the song.
    struct Shell : CHostShellDefaults {
        std::vector<int> lengths;
        void SetPlaylistLength(int n) override { lengths.push_back(n); }
    } shell;
    IHostShell* old = SetHostShell(&shell);
    e.firstStep = 8;
    strip.playList.PushBack(new CPlayListBlock(0, 16, 0));
    audio.songLength = 48;
    w.Press(px(31.5f), 20); // step 31: the pattern ends at song step 48, the song's end
    w.Release(px(31.5f), 20);
    EXPECT_EQ(pattern->stepCount, 32);
    EXPECT_TRUE(shell.lengths.empty());
    w.Press(px(33.5f), 20);
    w.Release(px(33.5f), 20);
    EXPECT_EQ(pattern->stepCount, 34);
    EXPECT_EQ(shell.lengths, std::vector<int>{16 + 34 + 16});
    SetHostShell(old);
    SetAudio(nullptr);
}

} // namespace

namespace {

// The full repaint of a pattern of 10,000 notes at the default zoom, timed and printed (a figure
// for the record, not a check).
TEST(PianoRollWindow, FullRepaintOfTenThousandNotes)
{
    CTestWindow w(1400, 900, "Piano Roll");
    auto* roll = w.Add(new CPianoRollCtrlEx(w.hwnd, nullptr, w.backDC, 10, 10, 1380, 880));
    CInstrument strip;
    strip.stepNumber = 3000;
    CPattern* pattern = strip.PatternAt(0);
    std::vector<CNote*> notes;
    for (int i = 0; i < 10000; ++i)
        notes.push_back(new CNote((float)(i / 4) + 0.13f * (float)(i % 4), 0.9f, 36 + (i * 7) % 60, 100));
    pattern->notes.MutableHeldOff() = std::move(notes);
    roll->editor.firstStep = 1200;
    roll->editor.firstKeyRow = 30;
    roll->SetStrip(&strip);
    roll->SetPattern(pattern);
    w.Layout();
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    const int n = 20;
    for (int i = 0; i < n; ++i)
        roll->Redraw(true);
    QueryPerformanceCounter(&t1);
    double ms = (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)f.QuadPart / n;
    std::printf("full repaint of 10000 notes (%d columns): %.2f ms\n", roll->width / roll->editor.pps, ms);
    QueryPerformanceCounter(&t0);
    for (int i = 0; i < n; ++i)
        roll->RedrawSteps(1210, 1212);
    QueryPerformanceCounter(&t1);
    std::printf("two-column repaint: %.3f ms\n", (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)f.QuadPart / n);
}

} // namespace
