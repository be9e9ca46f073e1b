// The render to file and the loop creator under wine with the test synth: the file dialogs and
// the loop creator dialog (resource 255, run modeless here and filled in as a user would), the
// loops written through the real lame_enc.dll and decoded back with libmad.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/HostShell.h"
#include "host/engine/Lame.h"
#include "host/engine/LoopBank.h"
#include "host/engine/LoopCreatorDialog.h"
#include "host/engine/Plugin.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/Settings.h"
#include "host/model/Instrument.h"
#include "tests/recording/RecordFiles.h"
#include "tests/recording/win/Mp3Decode.h"

namespace {

// The folder name ends in a backslash, so a test can append a file name directly. The folder
// outlives the test: on a later run CreateDirectoryA fails because it exists, and the files left
// in it are still there.
std::string TempFolder(const char* name)
{
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    std::string dir = std::string(tmp) + "kova-offline-" + name + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// Answers the file dialogs with a path and runs the loop creator dialog modeless, filling it
// in with `fill` and pressing its buttons.
class CAnswers : public IUiAnswerer {
public:
    // Each text is kept, so a test can count the boxes that were raised without anyone at the
    // screen.
    int OnMessageBox(HWND, const char* text, const char*, UINT type) override
    {
        messages.push_back(text);
        return UiCancelAnswer(type);
    }
    // No modal loop runs here. The dialog is created modeless, `fill` drives it in the same call,
    // and what `fill` returns stands in for the dialog's result. A dialog that cannot be created
    // gives -1, as DialogBoxParam does.
    INT_PTR OnDialog(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc, LPARAM param) override
    {
        HWND dlg = CreateDialogParamA(instance, name, parent, proc, param);
        if (!dlg)
            return -1;
        INT_PTR result = fill ? fill(dlg) : IDCANCEL;
        DestroyWindow(dlg);
        return result;
    }
    int OnPopupMenu(HMENU, UINT, int, int, HWND) override { return 0; }
    // An empty `path` plays the user pressing Cancel. The title is recorded before that check, so
    // a cancelled dialog is logged too.
    bool OnFileDialog(OPENFILENAMEA* ofn, bool) override
    {
        titles.push_back(ofn->lpstrTitle ? ofn->lpstrTitle : "");
        if (path.empty())
            return false;
        CopyText(ofn->lpstrFile, ofn->nMaxFile, path.c_str());
        return true;
    }
    std::string path;
    std::vector<std::string> titles;
    std::vector<std::string> messages;
    // A plain function pointer cannot capture anything, so a filler gets its test's data through a
    // global such as `g_bank`. Left null, the dialog is answered with IDCANCEL.
    INT_PTR (*fill)(HWND dlg) = nullptr;
};

// One strip with the test synth inside a CAudio that is installed as the global one for the length
// of a test. File dialogs, message boxes and dialogs go to `answers`, so the code under test runs
// through without a user. The fixture owns the strip and releases it in TearDown.
class OfflineWin : public ::testing::Test {
  protected:
    void SetUp() override
    {
        SetHostGuiThread();
        SetInstance(GetModuleHandleA(nullptr));
        SetAudio(&audio);
        audio.AllocateOutputBus();
        audio.CreateMasterParams();
        audio.sampleRate = 44100;
        audio.blockSize = 2048;
        audio.songMode = 0.0f;
        strip = new CInstrument;
        ASSERT_TRUE(strip->plugin->Load(KOVA_TEST_SYNTH_DLL, kPluginKindInstrument));
        audio.instruments.push_back(strip);
        strip->level = 127.0f;
        previous = UiSetAnswerer(&answers);
        dir = TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        // `answers` dies with the fixture, so the earlier answerer goes back before anything else
        // is torn down.
        UiSetAnswerer(previous);
        strip->plugin->Unload();
        delete strip;
        // The list holds bare pointers; clearing it drops the one to the strip just deleted.
        audio.instruments.clear();
        delete audio.recorder;
        audio.recorder = nullptr;
        SetAudio(nullptr);
    }

    CAudio audio;
    CInstrument* strip = nullptr;
    CAnswers answers;
    IUiAnswerer* previous = nullptr;
    std::string dir;
};

} // namespace

TEST_F(OfflineWin, RenderToFileAsksForTheFileAndWritesThePattern)
{
    // The note starts at step 0 and lasts four steps, which is 4 * 5512 = 22048 frames.
    strip->patterns[0]->AddNote(0.0f, 4.0f, 69, 110);
    answers.path = dir + "song.wav";
    audio.RenderToFile();
    ASSERT_EQ(answers.titles, std::vector<std::string>{"Choose the Audio file"});
    std::vector<uint8_t> wav = ReadAll(answers.path);
    ASSERT_EQ(wav.size(), 46u + 88192u * 4u); // 16 steps of 5512 frames
    // The chosen file's folder is remembered in the settings without the closing backslash that
    // `dir` carries.
    char folder[260];
    SettingsReadString("Settings", "LoopsDir", folder);
    EXPECT_EQ(std::string(folder) + "\\", dir);
    // The note sounds for its four steps, then silence.
    double loud = 0.0, quiet = 0.0;
    // Samples are interleaved stereo, so 2 * i is the left one of frame i. The loud window ends at
    // 20000, before the note's end at 22048; the quiet one starts at 30000, which leaves the
    // release almost 8000 frames to die away.
    for (int i = 1000; i < 20000; ++i)
        loud += std::fabs((double)Sample(wav, 2 * (size_t)i));
    for (int i = 30000; i < 80000; ++i)
        quiet += std::fabs((double)Sample(wav, 2 * (size_t)i));
    EXPECT_GT(loud / 19000, 1000.0);
    EXPECT_LT(quiet / 50000, 5.0);
    // Cancelled: nothing happens.
    answers.path.clear();
    // The first render's file is removed, so that an empty read afterwards proves the cancelled
    // dialog wrote nothing.
    DeleteFileA((dir + "song.wav").c_str());
    audio.RenderToFile();
    EXPECT_EQ(ReadAll(dir + "song.wav").size(), 0u);
}

namespace {
// The bank path for FillLoopDialog; the test sets it before it starts the loop creator.
std::string g_bank;

// The window as the screen shows it, into a 32-bit BMP beside the test program.
void SaveWindowShot(HWND window, const char* name)
{
    // The pixels are copied from the screen, not asked of the window, so the window has to be
    // shown and painted before the call.
    RECT r;
    GetWindowRect(window, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so its first row in memory is the top of the
    // window.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may still hold the BitBlt in its batch; it has to be carried out before `bits` is read
    // directly.
    GdiFlush();
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string file = std::string(path, n);
    file = file.substr(0, file.find_last_of("\\/") + 1) + name;
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        BITMAPFILEHEADER fh = {};
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
        // Rows of 32-bit pixels need no padding, so the pixel data is exactly w * h * 4 bytes.
        fh.bfSize = fh.bfOffBits + (DWORD)(w * h * 4);
        std::fwrite(&fh, sizeof fh, 1, f);
        std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
        std::fwrite(bits, 1, (size_t)w * h * 4, f);
        std::fclose(f);
    }
    // A bitmap cannot be deleted while it is selected into a device context, hence the old one
    // goes back first.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

// Plays the user for the loop creator, called by CAnswers::OnDialog while the dialog exists.
// SendMessageA returns only after the dialog procedure has handled the press, so the state can be
// checked on the next line.
INT_PTR FillLoopDialog(HWND dlg)
{
    // The stored values are shown.
    char text[64];
    GetDlgItemTextA(dlg, kLoopDlgLoop, text, sizeof text);
    EXPECT_STREQ(text, "ALL");
    GetDlgItemTextA(dlg, kLoopDlgMp3Offset, text, sizeof text);
    EXPECT_STREQ(text, "13500");
    EXPECT_EQ(SendDlgItemMessageA(dlg, kLoopDlgProgram, CB_GETCOUNT, 0, 0), 8);
    EXPECT_EQ(SendDlgItemMessageA(dlg, kLoopDlgLoop, CB_GETCOUNT, 0, 0), 17);
    SetDlgItemTextA(dlg, kLoopDlgBankPath, g_bank.c_str());
    ShowWindow(dlg, SW_SHOW);
    UpdateWindow(dlg);
    // About 200 ms of message pumping, so that the dialog and its controls are painted before the
    // shot is taken.
    for (int i = 0; i < 20; ++i) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(10);
    }
    SaveWindowShot(dlg, "loop-creator-dialog.bmp");
    // A program of 9 keeps the dialog open.
    SetDlgItemTextA(dlg, kLoopDlgProgram, "9");
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindow(dlg));
    // Programs are typed from 1: this "2" ends up as Preset 1 in the settings and as slot 1 of the
    // bank.
    SetDlgItemTextA(dlg, kLoopDlgProgram, "2");
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    return IDOK;
}
} // namespace

TEST_F(OfflineWin, LoopCreatorWritesMp3LoopsThroughTheRealEncoder)
{
    // The base folder holds the encoder.
    std::string base = TempFolder("base");
    // The encoder is bound from the base folder when a recorder is constructed, so the library and
    // the folder have to be in place before the loop creator runs.
    CopyFileA(KOVA_LAME_DLL, (base + "lame_enc.dll").c_str(), FALSE);
    CopyText(GetAppDir(), 260, base.c_str());
    // Pattern 0 gets a long note and a second one at step 8, pattern 2 gets one note, and pattern
    // 1 stays empty. The files are numbered from 1, so Kit_2_1 and Kit_2_3 are written and entry 1
    // keeps an empty path.
    strip->patterns[0]->AddNote(0.0f, 16.0f, 69, 110);
    strip->patterns[0]->AddNote(8.0f, 1.0f, 81, 110);
    strip->patterns[2]->AddNote(4.0f, 2.0f, 76, 110);
    g_bank = dir + "Kit.fxb";
    answers.fill = FillLoopDialog;
    ASSERT_EQ(RunLoopCreator(strip, 0, true), 0);
    EXPECT_EQ(answers.messages.size(), 1u); // the program of 9
    EXPECT_EQ(SettingsReadInt("LoopCreator", "Preset", -1), 1);
    EXPECT_EQ(SettingsReadInt("LoopCreator", "Loop", -1), 0);

    std::vector<CLoopSlot> slots(8);
    ASSERT_EQ(CAudio::ReadLoopBank(g_bank.c_str(), slots.data()), 1);
    const CLoopSlot& s = slots[1];
    EXPECT_STREQ(s.name, "2");
    EXPECT_STREQ(s.paths[0], "\\Kit\\Kit_2_1.mp3");
    EXPECT_STREQ(s.paths[2], "\\Kit\\Kit_2_3.mp3");
    EXPECT_EQ(s.paths[1][0], 0);
    std::vector<uint8_t> mp3 = ReadAll(dir + "Kit\\Kit_2_1.mp3");
    ASSERT_GT(mp3.size(), 10000u);
    std::vector<float> pcm = DecodeMp3(mp3);
    // The loop's 88192 frames, plus the encoder's delay and padding.
    EXPECT_GE(pcm.size(), 88192u);
    EXPECT_LE(pcm.size(), 88192u + 2 * 1152 + 576);
    // The window ends at frame 30000, well before step 8 at 8 * 5512 = 44096, where key 81 joins
    // in. Only key 69, 440 Hz, is measured.
    EXPECT_NEAR(Pitch(pcm, 2000, 30000), 440.0, 2.0);
    // The entry's fractions use the MP3 offset and correction over the loop's frames, all of
    // which the encoder took.
    const double frames = 88192;
    // With the numbers put in, the divisor is 89342, so the two fractions are about 0.1511 and
    // 0.9871.
    EXPECT_FLOAT_EQ(s.params[9][0], (float)(13500.0 / (frames + 1150.0)));
    EXPECT_FLOAT_EQ(s.params[10][0], (float)(88192.0 / (frames + 1150.0)));
    ASSERT_EQ(s.onsets[0].size(), 1u); // the note at step 8
}
