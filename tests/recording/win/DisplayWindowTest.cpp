// The recorder panel, the scope and the level meters in a window under wine while a pattern of
// the test synth plays: FILE asks through the UI seam, START records, the timer pumps and shows
// the progress, STOP shows the final time and size; screenshots in the test's folder
// (recorder-recording.bmp, recorder-stopped.bmp).
#include "tests/controls/win/TestWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/controls/DisplayCtrls.h"
#include "host/controls/RecorderCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/Lame.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"
#include "tests/recording/RecordFiles.h"

namespace {

class CFileAnswer : public IUiAnswerer {
public:
    int OnMessageBox(HWND, const char*, const char*, UINT type) override { return UiCancelAnswer(type); }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return IDCANCEL; }
    int OnPopupMenu(HMENU, UINT, int, int, HWND) override { return 0; }
    bool OnFileDialog(OPENFILENAMEA* ofn, bool save) override
    {
        ++asked;
        title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
        if (!save || path.empty())
            return false;
        CopyText(ofn->lpstrFile, ofn->nMaxFile, path.c_str());
        return true;
    }
    std::string path;
    std::string title;
    int asked = 0;
};

// Beside the test program (the build folder).
std::string BesideProgram(const char* name)
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/") + 1) + name;
}

bool HasColourNear(const CTestWindow& w, int x0, int y0, int x1, int y1, COLORREF colour)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (w.Pixel(x, y) == colour)
                return true;
    return false;
}

} // namespace

TEST(DisplayWindow, RecorderPanelScopeAndMetersWhileAPatternPlays)
{
    SetHostGuiThread();
    CAudio audio;
    SetAudio(&audio);
    audio.AllocateOutputBus();
    audio.CreateMasterParams();
    audio.sampleRate = 44100;
    audio.blockSize = 441;
    audio.songMode = 0.0f;
    audio.scopeOn = 1.0f;
    CInstrument* strip = new CInstrument;
    ASSERT_TRUE(strip->plugin->Load(KOVA_TEST_SYNTH_DLL, kPluginKindInstrument));
    audio.instruments.push_back(strip);
    strip->level = 110.0f;
    CPattern* p = strip->patterns[0];
    p->stepCount = 8;
    for (int s = 0; s < 8; s += 2)
        p->AddNote((float)s, 1.5f, s % 4 == 0 ? 57 : 64, 110);

    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    CFileAnswer answer;
    answer.path = std::string(tmp) + "kova-panel-take.wav";
    DeleteFileA(answer.path.c_str());
    IUiAnswerer* previous = UiSetAnswerer(&answer);
    {
        CTestWindow w(360, 130, "KovaStudio recorder");
        CRecorderCtrl* panel = w.Add(new CRecorderCtrl(w.hwnd, nullptr, w.backDC, 10, 10, 0, 0));
        panel->audio = &audio;
        CScopeCtrl* scope = w.Add(new CScopeCtrl(w.hwnd, nullptr, w.backDC, 10, 50, 110, 70));
        audio.scope = &scope->tap;
        CVuCtrl* vuL = w.Add(new CVuCtrl(w.hwnd, nullptr, w.backDC, 130, 60, 100, 9, &audio.vuLeft, 186));
        CVuCtrl* vuR = w.Add(new CVuCtrl(w.hwnd, nullptr, w.backDC, 130, 75, 100, 9, &audio.vuRight, 186));
        CZoomCtrl* zoom = w.Add(new CZoomCtrl(w.hwnd, nullptr, w.backDC, 250, 60, 40, 18, false));
        CZoomCtrl* zoomV = w.Add(new CZoomCtrl(w.hwnd, nullptr, w.backDC, 300, 50, 18, 40, true));
        w.Add(new CSplitCtrl(w.hwnd, nullptr, w.backDC, 130, 100, 220, 4));
        CImageCtrl* image = w.Add(new CImageCtrl(w.hwnd, nullptr, w.backDC, 330, 100, 20, 20));
        w.Layout();
        w.RedrawAll();

        // A picture before any bitmap is the background only; with one it shows the bitmap.
        EXPECT_EQ(w.Pixel(image->absX + 10, image->absY + 10), (COLORREF)0x303030);
        image->SetBitmap(223);
        EXPECT_NE(w.Pixel(image->absX + 10, image->absY + 10), (COLORREF)0x303030);
        // Hovering a zoom half lights it; the other half stays as it was.
        COLORREF plusPlain = w.Pixel(zoom->absX + 30, zoom->absY + 9);
        COLORREF minusPlain = w.Pixel(zoom->absX + 10, zoom->absY + 9);
        w.MoveTo(zoom->absX + 30, zoom->absY + 9);
        EXPECT_NE(w.Pixel(zoom->absX + 30, zoom->absY + 9), plusPlain);
        EXPECT_EQ(w.Pixel(zoom->absX + 10, zoom->absY + 9), minusPlain);
        static int zoomed = 0;
        zoom->onZoom = [](int d) { zoomed = d; };
        w.Click(zoom->absX + 30, zoom->absY + 9);
        EXPECT_EQ(zoomed, 1);
        w.Click(zoomV->absX + 9, zoomV->absY + 5);
        EXPECT_EQ(zoomed, 1); // no callback on the vertical pair
        w.MoveTo(5, 125);
        EXPECT_EQ(w.Pixel(zoom->absX + 30, zoom->absY + 9), plusPlain);

        // FILE asks for the file through the UI seam; the name shows and START appears.
        ASSERT_FALSE(panel->startSwitch->visible);
        w.Click(panel->fileSwitch->absX + 20, panel->fileSwitch->absY + 10);
        EXPECT_EQ(answer.asked, 1);
        EXPECT_EQ(answer.title, "Choose the MP3 or Wave file");
        EXPECT_STREQ(panel->fileLabel->text, answer.path.c_str());
        ASSERT_TRUE(panel->startSwitch->visible);
        w.Click(panel->startSwitch->absX + 20, panel->startSwitch->absY + 10);
        ASSERT_TRUE(audio.recorder && audio.recorder.load()->IsRecording());
        EXPECT_STREQ(panel->startSwitch->caption, "STOP");
        EXPECT_FALSE(panel->fileSwitch->visible);

        // Play 1.5 s: four blocks of 10 ms per 40 ms tick.
        audio.playing = 1.0f;
        int frames = 0;
        for (int tick = 0; tick < 38; ++tick) {
            for (int b = 0; b < 4; ++b) {
                audio.Render();
                frames += audio.blockSize;
            }
            panel->TimerTick();
            scope->TimerTick();
            vuL->DrawAndBlit();
            vuR->DrawAndBlit();
        }
        EXPECT_EQ(std::string(panel->statusLabel->text).rfind("Time: 1.4", 0), 0u) << panel->statusLabel->text;
        w.RedrawAll();
        ASSERT_TRUE(w.SaveBmp(BesideProgram("recorder-recording.bmp")));
        // The traces and the lit meters are on screen.
        EXPECT_TRUE(HasColourNear(w, scope->absX, scope->absY, scope->absX + scope->width,
                                  scope->absY + scope->height, 0xffa0a0));
        EXPECT_NE(w.Pixel(vuL->absX + 10, vuL->absY + 4), w.Pixel(vuL->absX + 95, vuL->absY + 4));

        // STOP: every frame up to now is in the file; the status shows the final time and size.
        w.Click(panel->startSwitch->absX + 20, panel->startSwitch->absY + 10);
        EXPECT_FALSE(audio.recorder.load()->IsRecording());
        EXPECT_STREQ(panel->startSwitch->caption, "START");
        EXPECT_TRUE(panel->fileSwitch->visible);
        char expected[96];
        FormatText(expected, "Time: %.2fs    Size: %.2fMo", frames / 44100.0, frames * 4 / 1048576.0);
        EXPECT_STREQ(panel->statusLabel->text, expected);
        std::vector<uint8_t> wav = ReadAll(answer.path);
        ASSERT_EQ(wav.size(), 46u + (size_t)frames * 4);
        EXPECT_EQ(Le32(wav, 42), (uint32_t)frames * 4);
        // The recording holds the synth's notes.
        double sum = 0.0;
        for (int i = 0; i < frames; ++i)
            sum += std::fabs((double)Sample(wav, 2 * (size_t)i));
        EXPECT_GT(sum / frames, 500.0);
        w.RedrawAll();
        ASSERT_TRUE(w.SaveBmp(BesideProgram("recorder-stopped.bmp")));
        audio.scope = nullptr;
    }
    UiSetAnswerer(previous);
    strip->plugin->Unload();
    delete strip;
    audio.instruments.clear();
    delete audio.recorder;
    audio.recorder = nullptr;
    SetAudio(nullptr);
}
