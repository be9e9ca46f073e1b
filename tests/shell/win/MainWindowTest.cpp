// The main window under wine with the real engine: three strips (KovaSynthI, KovaDrums,
// KovaSampler) and KovaReverb on a master insert play a pattern into the null sink; the settings
// dialogs run through the command table's path, each photographed, their typed values checked;
// the buffer size is switched while playing. Screenshots: main-window-*.bmp and dialog-*.bmp in
// the test's folder.
#include <windows.h>

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/controls/FaderCtrl.h"
#include "host/controls/PatternSelCtrl.h"
#include "host/controls/FilterCtrl.h"
#include "host/controls/DisplayCtrls.h"
#include "host/controls/EventCtrl.h"
#include "host/controls/InfoCtrl.h"
#include "host/controls/KnobCtrl.h"
#include "host/controls/PianoRollCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/SwitchFaderCtrl.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/win/Gdi.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/engine/TextUtil.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/Settings.h"
#include "host/model/Instrument.h"
#include "host/model/PluginTrust.h"
#include "host/model/Project.h"
#include "host/model/Records.h"
#include "host/shell/MainLayout.h"
#include "host/shell/MainTimer.h"
#include "host/shell/ShellSeams.h"
#include "host/shell/win/SettingsDialogs.h"
#include "host/shell/win/Shell.h"
#include "tests/audio/win/CaptureFile.h"
#include "tests/shell/win/MainProgram.h"
#include "tests/shell/win/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using shelltest::Dir;
using shelltest::Pump;
using shelltest::SaveWindowBmp;

// Dialogs are run modeless through the real procedure: shown, photographed, then `script` types
// into them and presses OK; the result is what the procedure ended with (-1 when it stayed open).
struct DialogAnswerer : IUiAnswerer {
    std::string shot;
    std::function<void(HWND)> script;
    int boxes = 0;
    std::string lastBox;
    HWND lastDialog = nullptr;
    int OnMessageBox(HWND, const char* text, const char*, UINT) override
    {
        ++boxes;
        lastBox = text ? text : "";
        return IDOK;
    }
    INT_PTR OnDialog(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc, LPARAM param) override
    {
        HWND d = CreateDialogParamA(instance, name, parent, proc, param);
        if (!d)
            return -2;
        lastDialog = d;
        ShowWindow(d, SW_SHOW);
        Pump(300);
        if (!shot.empty())
            SaveWindowBmp(d, shot, true);
        INT_PTR result = -1;
        if (script)
            script(d);
        // EndDialog hides a modeless dialog: still shown means the procedure refused the OK.
        if (!IsWindowVisible(d))
            result = IDOK;
        DestroyWindow(d);
        shot.clear();
        script = nullptr;
        return result;
    }
    int popupAnswer = 0;
    int OnPopupMenu(HMENU, UINT, int, int, HWND) override { return popupAnswer; }
    bool OnFileDialog(OPENFILENAMEA*, bool) override { return false; }
};

void Type(HWND dialog, int id, const char* text)
{
    SetDlgItemTextA(dialog, id, text);
}
void PressOk(HWND dialog)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDOK));
}


// The program's main frame window and its content object, as the start-up makes them.
struct Program : shelltest::MainProgram<DialogAnswerer> {
    Program()
        : MainProgram({"KovaStudioMainTest", 1240, 780, false,
                       {{"AudioSettings", "SampleRate", 44100}, {"AudioSettings", "BufferSize", 1024}}})
    {
        main->SetPlaylistLength(main->engine->songLength);
        StartTimer();
        Pump(200);
    }
};

} // namespace

// Three strips with the master section: laid out in rows, played, photographed; the master
// insert shows its effect.
TEST(MainWindowCapture, Play)
{
    Program p;
    CWinControlMain* main = p.main;
    CInstrument* synth = p.AddStrip(KOVA_SYNTH_DLL, "KovaSynthI");
    CInstrument* drums = p.AddStrip(KOVA_DRUMS_DLL, "KovaDrums");
    CInstrument* sampler = p.AddStrip(KOVA_SAMPLER_DLL, "KovaSampler");
    // A bass line and chords on the synth, a kick on every beat.
    const int keys[4] = {45, 45, 48, 43};
    for (int i = 0; i < 4; ++i)
        synth->patterns[0]->AddNote((float)(i * 4), 3.0f, keys[i], 110);
    for (int i = 0; i < 4; ++i)
        drums->patterns[0]->AddNote((float)(i * 4), 1.0f, 36, 120);
    ASSERT_TRUE(main->engine->masterInserts[0]->Load(KOVA_REVERB_DLL, kPluginKindEffect));
    main->engine->masterInsertOn[0] = 1.0f;
    // The tempo text shows the tempo the engine took; a value that is not a number changes nothing.
    SetTempoControl(300.0f);
    EXPECT_EQ(main->engine->tempo, 240.0f);
    EXPECT_STREQ(main->tempoFader->valueText, "240.0");
    SetTempoControl(std::nanf(""));
    EXPECT_EQ(main->engine->tempo, 240.0f);
    SetCrossfadeControl(31.5f);
    EXPECT_STREQ(main->crossfadeFader->valueText, "A-50");
    SetTempoControl(124.0f);
    main->OnSize();

    // Rows: three strips under the master section, alternating colours, the slot named.
    ASSERT_EQ(main->engine->instruments.size(), 3u);
    EXPECT_EQ(synth->absY, 95);
    EXPECT_EQ(drums->absY, 95 + 117);
    EXPECT_EQ(sampler->absY, 95 + 2 * 117);
    EXPECT_EQ(synth->backgroundColour, 0x463c32u);
    EXPECT_EQ(drums->backgroundColour, 0x303030u);
    EXPECT_EQ(main->masterInsertSlots[0]->empty, 0);
    EXPECT_EQ(main->masterInsertSlots[1]->empty, 1);
    EXPECT_STREQ(main->tempoFader->valueText, "124.0");

    main->engine->playing = 1.0f;
    CWinControlMain::OnPlay(nullptr);
    Pump(3000);
    EXPECT_NE(main->positionText, "1:01");
    ASSERT_TRUE(SaveWindowBmp(p.window, Dir() + "main-window-playing.bmp"));

    // STOP while playing keeps playing from the first step.
    CWinControlMain::OnStop(nullptr);
    EXPECT_EQ(main->engine->playing, 1.0f);
    Pump(1500);
    main->engine->playing = 0.0f;
    CWinControlMain::OnPlay(nullptr);
    EXPECT_EQ(p.answerer.boxes, 0) << p.answerer.lastBox;

    // The reverb removed through its slot's menu: the slot shows empty, its switch is off.
    p.answerer.popupAnswer = 3; // "Remove"
    CWinControlMain::OnMasterInsertSlotMenu(main->masterInsertSlots[0]);
    EXPECT_EQ(main->engine->masterInserts[0]->loaded.load(), 0);
    EXPECT_EQ(main->engine->masterInsertOn[0], 0.0f);
    EXPECT_EQ(main->masterInsertSlots[0]->empty, 1);
}

// The settings dialogs through the Settings menu's path, while playing.
TEST(MainWindow, SettingsDialogs)
{
    Program p;
    CWinControlMain* main = p.main;
    CInstrument* synth = p.AddStrip(KOVA_SYNTH_DLL, "KovaSynthI");
    synth->patterns[0]->AddNote(0.0f, 2.0f, 57, 100);
    main->engine->playing = 1.0f;
    CWinControlMain::OnPlay(nullptr);
    Pump(500);
    DialogAnswerer& a = p.answerer;

    // Audio: the device lists; a buffer size out of range is refused, 512 reopens the device.
    int devices = 0, midiItems = 0;
    bool asioShown = true, rateShown = false, shownListed = false;
    std::string shownOutput;
    a.shot = Dir() + "dialog-audio-settings.bmp";
    a.script = [&](HWND d) {
        devices = (int)SendDlgItemMessageA(d, kIdOutputCombo, CB_GETCOUNT, 0, 0);
        char text[256] = "";
        GetDlgItemTextA(d, kIdOutputCombo, text, sizeof(text));
        shownOutput = text;
        shownListed = SendDlgItemMessageA(d, kIdOutputCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text) != CB_ERR;
        midiItems = (int)SendDlgItemMessageA(d, kIdMidiCombo, CB_GETCOUNT, 0, 0);
        asioShown = IsWindowVisible(GetDlgItem(d, kIdAsioPanel)) != 0;
        rateShown = IsWindowVisible(GetDlgItem(d, kIdRateCombo)) != 0;
        Type(d, kIdBufferCombo, "99999");
        PressOk(d);
        EXPECT_TRUE(IsWindowVisible(d)) << "a buffer of 99999 frames was taken";
        EXPECT_EQ(SettingsReadInt("AudioSettings", "BufferSize", 0), 1024);
        Type(d, kIdBufferCombo, "512");
        PressOk(d);
    };
    ShellSettingsDialog(cmd::kAudioMidi);
    EXPECT_GE(devices, 1);
    // No device stored: the dialog names the default device the engine opens, and OK keeps the
    // setting empty so that it goes on following the default.
    EXPECT_FALSE(shownOutput.empty());
    EXPECT_TRUE(shownListed) << shownOutput;
    char storedOutput[256] = "?";
    SettingsReadString("AudioSettings", "OutputDevice", storedOutput);
    EXPECT_STREQ(storedOutput, "");
    EXPECT_GE(midiItems, 1); // "OFF" at least
    EXPECT_FALSE(asioShown);
    EXPECT_TRUE(rateShown);
    EXPECT_EQ(SettingsReadInt("AudioSettings", "BufferSize", 0), 512);
    EXPECT_EQ(SettingsReadInt("TimeSignatureSettings", "Timebase", 0), 96);
    EXPECT_EQ(main->engine->running, 1);
    EXPECT_EQ(main->engine->playing, 1.0f);
    EXPECT_EQ(main->engine->suspendCount.load(), 0);
    EXPECT_EQ(a.boxes, 0) << a.lastBox;
    Pump(800);

    // Time signature: 0 refused, 3 taken by the engine.
    a.shot = Dir() + "dialog-time-signature.bmp";
    a.script = [&](HWND d) {
        Type(d, kIdBarCombo, "0");
        PressOk(d);
        EXPECT_TRUE(IsWindowVisible(d));
        Type(d, kIdBarCombo, "3");
        PressOk(d);
    };
    ShellSettingsDialog(cmd::kTimeSignature);
    EXPECT_EQ(main->engine->beatsPerBar, 3);
    EXPECT_EQ(SettingsReadInt("TimeSignatureSettings", "Bar", 0), 3);

    // Backup time: 5 minutes are 7500 ticks; a negative time is refused.
    a.shot = Dir() + "dialog-backup-time.bmp";
    a.script = [&](HWND d) {
        Type(d, 1017, "-1");
        PressOk(d);
        EXPECT_TRUE(IsWindowVisible(d));
        Type(d, 1017, "5");
        PressOk(d);
    };
    ShellSettingsDialog(cmd::kBackupTime);
    EXPECT_EQ(GetBackupCountdown(), 7500);
    EXPECT_EQ(SettingsReadInt("Settings", "BackupTime", 0), 5);

    // Step number and key transpose on the piano roll's strip: without one the dialogs change nothing.
    a.script = [&](HWND d) {
        Type(d, 1017, "8");
        PressOk(d);
    };
    ShellStepDialogMode() = 0;
    ShellSettingsDialog(cmd::kStepNumber);
    EXPECT_EQ(synth->stepNumber, 64);

    // With the piano roll on the strip: Step Number 8 on patterns of 16 and 4 steps gives 8 and 4;
    // Loop 32 raises the step limit; a transpose beyond 127 is refused, -12 taken.
    HWND rollDialog = CreateDialogParamA(Shell().instance, MAKEINTRESOURCEA(kIdPianoRollDialog), p.window,
                                         ToolWindowDlgProc, 0);
    ASSERT_NE(rollDialog, nullptr);
    auto* roll = new CWinControlPianoRoll(rollDialog);
    Shell().winControlList.push_back(roll);
    SetToolWindows(roll, nullptr, nullptr, nullptr, nullptr);
    roll->OpenOn(synth);
    synth->patterns[0]->stepCount = 16;
    synth->patterns[1]->stepCount = 4;
    a.script = [&](HWND d) {
        Type(d, 1017, "8");
        PressOk(d);
    };
    ShellSettingsDialog(cmd::kStepNumber);
    EXPECT_EQ(synth->stepNumber, 8);
    EXPECT_EQ(synth->patterns[0]->stepCount, 8);
    EXPECT_EQ(synth->patterns[1]->stepCount, 4);
    a.shot = Dir() + "dialog-loop.bmp";
    a.script = [&](HWND d) {
        Type(d, 1017, "0");
        PressOk(d);
        EXPECT_TRUE(IsWindowVisible(d));
        Type(d, 1017, "32");
        PressOk(d);
    };
    ShellStepDialogMode() = 1;
    ShellSettingsDialog(cmd::kLoop);
    EXPECT_EQ(synth->patterns[0]->stepCount, 32);
    EXPECT_EQ(synth->stepNumber, 32);
    // A loop as long as a pattern may be: the song grows to hold the strip's lane.
    synth->playList.PushBack(new CPlayListBlock(0, 0, 0));
    IHostShell* shellBefore = SetHostShell(&ShellHost());
    a.script = [&](HWND d) {
        Type(d, 1017, "16384");
        PressOk(d);
    };
    ShellSettingsDialog(cmd::kLoop);
    SetHostShell(shellBefore);
    EXPECT_EQ(synth->patterns[0]->stepCount, 16384);
    EXPECT_EQ(synth->stepNumber, 16384);
    EXPECT_GE(main->engine->songLength, 16384);
    a.script = [&](HWND d) {
        Type(d, 1017, "200");
        PressOk(d);
        EXPECT_TRUE(IsWindowVisible(d));
        Type(d, 1017, "-12");
        PressOk(d);
    };
    ShellSettingsDialog(cmd::kKeyTranspose);
    EXPECT_EQ(synth->midiTranspose, -12);

    // The preset name: the long text is cut to the caller's buffer.
    a.shot = Dir() + "dialog-preset-name.bmp";
    a.script = [&](HWND d) {
        Type(d, 1017, "A preset name far longer than the buffer that receives it");
        PressOk(d);
    };
    char name[16] = "Init";
    EXPECT_TRUE(AskPresetName("Preset Name", name, sizeof(name)));
    EXPECT_STREQ(name, "A preset name f");

    // File New: no strips, loop off, SYNC on, length 256; the hold-off balanced; hover forgotten.
    main->hoverControl = synth->levelFader;
    ShellResetSong();
    EXPECT_TRUE(main->engine->instruments.empty());
    EXPECT_EQ(main->hoverControl, nullptr);
    EXPECT_EQ(main->engine->synchroAll, 1.0f);
    EXPECT_EQ(main->engine->songLength, 256);
    EXPECT_EQ(main->engine->suspendCount.load(), 0);
    EXPECT_EQ(main->GetCurrentInstrument(), nullptr);
    EXPECT_EQ(main->children.size(), 17u);
    EXPECT_FALSE(IsWindowVisible(roll->hwnd));
    EXPECT_EQ(roll->strip, nullptr);
    // The removed strip's lists are gone: the event editor let go of them (the transport's refresh
    // of the editor below would read freed lists otherwise).
    EXPECT_EQ(roll->eventEditor->instrument, nullptr);
    EXPECT_EQ(roll->eventEditor->events, nullptr);
    EXPECT_TRUE(roll->eventEditor->paramList.empty());
    main->engine->playing = 0.0f;
    CWinControlMain::OnPlay(nullptr);
    Pump(500);
    ASSERT_TRUE(SaveWindowBmp(p.window, Dir() + "main-window-empty.bmp"));
}

// The null sink's recording of MainWindowCapture.Play (made by tests/audio/win/waveout-capture.sh): the
// console was heard.
TEST(MainWindowCapture, Analyze)
{
    std::vector<int16_t> samples;
    ASSERT_NO_FATAL_FAILURE(capturetest::ReadCapture(samples));
    const size_t window = 44100 / 20 * 2; // 50 ms of both channels
    ASSERT_GT(samples.size(), window * 20) << "the recording holds less than a second";
    double loudest = 0.0, quietest = 1e9;
    size_t loud = 0;
    for (size_t i = 0; i + window <= samples.size(); i += window) {
        double sum = 0.0;
        for (size_t j = i; j < i + window; ++j)
            sum += (double)samples[j] * samples[j];
        double rms = std::sqrt(sum / (double)window);
        loudest = std::max(loudest, rms);
        if (rms > 300.0) {
            ++loud;
            quietest = std::min(quietest, rms);
        }
    }
    std::printf("loudest 50 ms: %.0f rms, %zu windows above 300 rms, quietest of them %.0f\n", loudest, loud, quietest);
    EXPECT_GT(loudest, 1000.0);
    EXPECT_GT(loud, 20u); // more than a second of sound
    EXPECT_GT(loudest, quietest * 1.5); // the beat moves the level
}

namespace {

// RMS of a 16-bit PCM WAV file's samples (after the 44-byte header); -1 when unreadable.
double WavRms(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1.0;
    std::vector<char> data;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    if (data.size() <= 44)
        return -1.0;
    double sum = 0.0;
    size_t count = (data.size() - 44) / 2;
    for (size_t i = 0; i < count; ++i) {
        int16_t s;
        std::memcpy(&s, &data[44 + 2 * i], 2);
        sum += (double)s * s;
    }
    return count ? std::sqrt(sum / (double)count) / 32768.0 : -1.0;
}

} // namespace

// The piano-roll window as the start-up makes it, the program's tool window.
CWinControlPianoRoll* OpenPianoRollWindow(HWND owner)
{
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kIdPianoRollDialog), owner,
                                     ToolWindowDlgProc, 0);
    if (!dialog)
        return nullptr;
    auto* roll = new CWinControlPianoRoll(dialog);
    Shell().winControlList.push_back(roll);
    SetToolWindows(roll, nullptr, nullptr, nullptr, nullptr);
    return roll;
}

// The roll's note editor scrolled to key 76 at its top, and the mouse on the roll's window aimed
// at its steps and keys.
struct RollMouse {
    std::function<int(float)> x;                      // a step's pixel column
    std::function<int(int)> y;                        // the middle of a key's row
    std::function<void(UINT, WPARAM, int, int)> send; // a mouse message at a client point
};
RollMouse AimAtNoteEditor(CWinControlPianoRoll* roll)
{
    CNoteEditor& e = roll->noteEditor->editor;
    e.firstKeyRow = 127 - 76;
    roll->noteEditor->Redraw(true);
    HWND dialog = roll->hwnd;
    return {[&e](float t) { return e.x + e.keyboardWidth + (int)((t - (float)e.firstStep) * (float)e.pps); },
            [&e](int key) { return e.y + 30 + e.RowOf(key) * e.ppk + e.ppk / 2; },
            [dialog](UINT m, WPARAM w, int x, int y) {
                if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN)
                    Pump(120); // the button guard lets a press through only a moment after a release
                SendMessageA(dialog, m, w, MAKELPARAM(x, y));
            }};
}

// The piano roll on a KovaSynthI strip: notes painted with the mouse are in the pattern and in
// the rendered sound; a rubber band selects; the window is photographed.
TEST(MainWindow, PianoRollPaintsNotesThatPlay)
{
    Program p;
    CInstrument* synth = p.AddStrip(KOVA_SYNTH_DLL, "KovaSynthI");
    SettingsWriteInt("Windows", "PianoRoolZoomTime", 0); // a stored 0 is read as the smallest zoom
    CWinControlPianoRoll* roll = OpenPianoRollWindow(p.window);
    ASSERT_TRUE(roll);
    HWND dialog = roll->hwnd;
    EXPECT_EQ(roll->noteEditor->editor.pps, 3);
    CWinControlPianoRoll::OnTimeZoom(1);
    CWinControlPianoRoll::OnTimeZoom(1);
    CWinControlPianoRoll::OnTimeZoom(1);
    EXPECT_EQ(roll->noteEditor->editor.pps, 24);
    EXPECT_EQ(SettingsReadInt("Windows", "PianoRoolZoomTime", 0), 24);
    synth->selectedPattern = -1;
    roll->OpenOn(synth);
    EXPECT_EQ(synth->selectedPattern, 0);
    SetWindowPos(dialog, nullptr, 20, 20, 1000, 640, SWP_NOZORDER);
    CWinControlPianoRoll::OnSplit(420 - roll->splitter->relY);
    EXPECT_EQ(SettingsReadInt("Windows", "PianoRoolSplit", 0), roll->splitter->relY);
    Pump(200);

    std::string silent = Dir() + "pianoroll-before.wav", painted = Dir() + "pianoroll-after.wav";
    ASSERT_EQ(p.main->engine->RenderToFilePath(silent.c_str()), 0);

    CNoteEditor& e = roll->noteEditor->editor;
    auto [px, py, send] = AimAtNoteEditor(roll);
    // A run of eight notes on key 60, painted in one stroke, then a chord note by click.
    send(WM_MOUSEMOVE, 0, px(0.5f), py(60));
    send(WM_LBUTTONDOWN, MK_LBUTTON, px(0.5f), py(60));
    for (int s = 1; s < 8; ++s)
        send(WM_MOUSEMOVE, MK_LBUTTON, px((float)s * 2 + 0.5f), py(60 + (s % 4) * 2));
    send(WM_LBUTTONUP, 0, px(14.5f), py(66));
    for (int k : {64, 67, 71}) {
        send(WM_MOUSEMOVE, 0, px(8.5f), py(k));
        send(WM_LBUTTONDOWN, MK_LBUTTON, px(8.5f), py(k));
        send(WM_LBUTTONUP, 0, px(8.5f), py(k));
    }
    CPattern* pattern = synth->PatternAt(0);
    EXPECT_GE(pattern->notes.size(), 8u);
    // Undo takes the chord's last note back, redo brings it again.
    size_t painted_count = pattern->notes.size();
    ShellNoteEditorCommand(EditOp::Undo);
    EXPECT_EQ(pattern->notes.size(), painted_count - 1);
    ShellNoteEditorCommand(EditOp::Redo);
    EXPECT_EQ(pattern->notes.size(), painted_count);

    ASSERT_EQ(p.main->engine->RenderToFilePath(painted.c_str()), 0);
    double before = WavRms(silent), after = WavRms(painted);
    EXPECT_GE(before, 0.0);
    EXPECT_LT(before, 0.001);
    EXPECT_GT(after, 0.01) << "the painted notes are in the rendered sound";

    // A rubber band with the right button selects the chord.
    send(WM_MOUSEMOVE, 0, px(7.6f), py(73));
    send(WM_RBUTTONDOWN, MK_RBUTTON, px(7.6f), py(73));
    send(WM_MOUSEMOVE, MK_RBUTTON, px(9.5f), py(63));
    send(WM_RBUTTONUP, 0, px(9.5f), py(63));
    EXPECT_EQ(e.selection.size(), 3u);
    // Automation of the strip's level drawn with the pencil in the event editor below.
    CEventCtrl* ev = roll->eventEditor;
    int gx0 = ev->absX + ev->leftMargin, gy0 = ev->absY + ev->topMargin, gh = ev->GridHeight();
    send(WM_MOUSEMOVE, 0, gx0 + 10, gy0 + gh - 5);
    send(WM_LBUTTONDOWN, MK_LBUTTON, gx0 + 10, gy0 + gh - 5);
    for (int i = 1; i <= 24; ++i)
        send(WM_MOUSEMOVE, MK_LBUTTON, gx0 + 10 + i * 16, gy0 + gh - 5 - (int)((gh - 10) * (0.5 + 0.5 * std::sin(i * 0.4))));
    send(WM_LBUTTONUP, 0, gx0 + 10 + 24 * 16, gy0 + 20);
    EXPECT_FALSE(roll->noteEditorFocus);
    roll->RedrawAll();
    Pump(300);
    ASSERT_TRUE(SaveWindowBmp(dialog, Dir() + "main-window-pianoroll.bmp", true));
    // The program learns for the editor's strip only while its learn action is on, and a redraw
    // after a recording commit drops a selection the list no longer holds.
    EXPECT_EQ(ShellHost().EventEditorLearnStrip(), nullptr);
    ev->learnState = 1;
    EXPECT_EQ(ShellHost().EventEditorLearnStrip(), synth);
    ev->learnState = -1;
    ev->selFirst = 0;
    ev->selLast = 1 << 20;
    ShellHost().RequestParamEventRedraw(nullptr);
    EXPECT_EQ(ev->selFirst, -1);

    // "Add Plugin Parameter..." shows the strip's plug-in editor and arms the learn; the strip's
    // editor button, used again, ends it.
    {
        IHostShell* shellBefore = SetHostShell(&ShellHost());
        EventEditorHooks hooksBefore = GetEventEditorHooks();
        GetEventEditorHooks().openPluginEditor = OpenStripPluginEditor; // as the start-up installs it
        int addId = 0;
        for (const EventMenuEntry& e : ev->ParameterMenu())
            if (e.text == "Add Plugin Parameter...")
                addId = e.id;
        ASSERT_NE(addId, 0);
        ev->ChooseParameter(addId);
        EXPECT_EQ(ev->learnState, 1);
        EXPECT_EQ(synth->editorWindowOn, 1.0f);
        EXPECT_NE(synth->plugin->editorWindow, nullptr);
        synth->editorWindowOn = 0.0f;
        CInstrument::OnEditorButton(synth->editorSwitch);
        EXPECT_EQ(ev->learnState, -1);
        EXPECT_EQ(ShellHost().EventEditorLearnStrip(), nullptr);
        EXPECT_EQ(synth->plugin->editorWindow, nullptr);
        GetEventEditorHooks() = hooksBefore;
        SetHostShell(shellBefore);
    }

    // Started and stopped, the transport leaves the event editor showing the lists as they are:
    // a selection a list no longer holds is dropped and the Edit menu follows the list.
    HMENU menu = GetMenu(dialog);
    auto greyed = [&](int id) { return (GetMenuState(menu, (UINT)id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    ASSERT_NE(ev->events, nullptr);
    p.main->engine->playing = 1.0f;
    CWinControlMain::OnPlay(nullptr);
    Pump(300);
    ev->SelectAll();
    EXPECT_FALSE(greyed(kCmdEventCut));
    ev->events->Clear(); // as a recording commit that replaced the points may leave it
    p.main->engine->playing = 0.0f;
    CWinControlMain::OnPlay(nullptr);
    EXPECT_EQ(ev->selFirst, -1);
    EXPECT_TRUE(greyed(kCmdEventCut));
    EXPECT_TRUE(greyed(kCmdEventDeleteParam));
    ev->events->PushBack(new CEventPoint(2.0f, 64.0f));
    p.main->engine->playing = 1.0f;
    CWinControlMain::OnPlay(nullptr);
    EXPECT_FALSE(greyed(kCmdEventDeleteParam));
    CWinControlMain::OnStop(nullptr);
    p.main->engine->playing = 0.0f;
    CWinControlMain::OnPlay(nullptr);
    roll->Unbind();
    // Unbound, the event editor and the pattern cells hold nothing of the strip: the transport's
    // refresh reads nothing.
    EXPECT_EQ(roll->patternSelector->instrument, nullptr);
    EXPECT_EQ(roll->patternSelector->swingFader->value, nullptr);
    EXPECT_EQ(ev->instrument, nullptr);
    EXPECT_EQ(ev->events, nullptr);
    EXPECT_EQ(ev->plugin, nullptr);
    CWinControlMain::OnPlay(nullptr);
    SetToolWindows(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The piano roll holds the mouse for a note drag, so a release anywhere comes to it; however it
// loses the mouse, the drag ends with the note put down where it was dragged.
TEST(MainWindow, ANoteDragEndsWhenThePianoRollLosesTheMouse)
{
    Program p;
    CInstrument* synth = p.AddStrip(KOVA_SYNTH_DLL, "KovaSynthI");
    CWinControlPianoRoll* roll = OpenPianoRollWindow(p.window);
    ASSERT_TRUE(roll);
    roll->OpenOn(synth);
    HWND dialog = roll->hwnd;
    SetWindowPos(dialog, nullptr, 20, 20, 1000, 640, SWP_NOZORDER);
    CWinControlPianoRoll::OnSplit(420 - roll->splitter->relY);
    Pump(200);
    CNoteEditor& e = roll->noteEditor->editor;
    auto [px, py, send] = AimAtNoteEditor(roll);
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    struct Row {
        const char* what;
        std::function<void()> lose;
    } rows[] = {
        {"another window takes the mouse", [&] { SetCapture(other); }},
        {"the capture is let go", [] { ReleaseCapture(); }},
        {"the window cancels its mode", [&] { SendMessageA(dialog, WM_CANCELMODE, 0, 0); }},
    };
    CPattern* pattern = synth->PatternAt(0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        pattern->ClearNotes();
        pattern->AddNote(2.0f, 1.0f, 60, 100);
        roll->noteEditor->SetPattern(pattern);
        send(WM_MOUSEMOVE, 0, px(2.5f), py(60));
        send(WM_LBUTTONDOWN, MK_LBUTTON, px(2.5f), py(60));
        send(WM_MOUSEMOVE, MK_LBUTTON, px(4.5f), py(60));
        EXPECT_EQ(GetCapture(), dialog);
        ASSERT_TRUE(e.GestureActive());
        EXPECT_TRUE(pattern->notes.empty());
        row.lose();
        Pump(50);
        EXPECT_FALSE(e.GestureActive());
        ASSERT_EQ(pattern->notes.size(), 1u);
        float dropped = pattern->notes[0]->start;
        EXPECT_GT(dropped, 3.0f);
        // Moves with no button held move nothing.
        send(WM_MOUSEMOVE, 0, px(9.5f), py(62));
        EXPECT_EQ(pattern->notes[0]->start, dropped);
        EXPECT_EQ(pattern->notes[0]->key, 60);
        ReleaseCapture();
    }

    // The event editor's drags too.
    CEventCtrl* ev = roll->eventEditor;
    int gx = ev->absX + ev->leftMargin + 20, gy = ev->absY + ev->topMargin + ev->GridHeight() / 2;
    send(WM_MOUSEMOVE, 0, gx, gy);
    send(WM_LBUTTONDOWN, MK_LBUTTON, gx, gy);
    EXPECT_EQ(GetCapture(), dialog);
    EXPECT_GE(ev->editMode, 0);
    SetCapture(other);
    Pump(50);
    EXPECT_EQ(ev->editMode, -1);
    ReleaseCapture();
    DestroyWindow(other);
}

// An instrument file loaded into the strip the piano roll shows replaces the strip's patterns:
// the roll takes the new pattern at once (the load itself redraws it) and forgets the old one's
// selection and history.
TEST(MainWindow, PianoRollFollowsAnInstrumentFileLoadedIntoItsStrip)
{
    Program p;
    IHostShell* previous = SetHostShell(&ShellHost());
    AllowPluginFolderOf(KOVA_SYNTH_DLL); // the file's plug-in loads without a question
    CInstrument* synth = p.AddStrip(KOVA_SYNTH_DLL, "KovaSynthI");
    CWinControlPianoRoll* roll = OpenPianoRollWindow(p.window);
    ASSERT_TRUE(roll);
    for (int i = 0; i < 4; ++i)
        synth->PatternAt(0)->AddNote((float)(i * 4), 1.0f, 60 + i, 100);
    roll->OpenOn(synth);
    std::string path = Dir() + "pianoroll-strip.ist";
    ASSERT_TRUE(synth->SaveFile(path.c_str(), false));
    CNoteEditor& e = roll->noteEditor->editor;
    e.SelectAll();
    ASSERT_EQ(e.selection.size(), 4u);

    ASSERT_TRUE(synth->LoadFile(path.c_str()));
    EXPECT_EQ(e.pattern, synth->PatternAt(synth->selectedPattern));
    EXPECT_TRUE(e.selection.empty());
    EXPECT_TRUE(synth->plugin->loaded.load());
    roll->Unbind();
    SetPluginAllowedFolders({});
    SetToolWindows(nullptr, nullptr, nullptr, nullptr, nullptr);
    SetHostShell(previous);
}

// The logo shows in the middle of the empty console; with a strip it moves into the free space
// below it, and nothing of it lies under the strip.
TEST(MainWindow, LogoKeepsOffTheStrips)
{
    Program p;
    auto logoPixels = [&](int top, int bottom) {
        p.main->RedrawAll();
        RECT client;
        GetClientRect(p.window, &client);
        int n = 0;
        for (int y = top; y < bottom; y += 2)
            for (int x = client.right / 2 - 150; x < client.right / 2 + 150; x += 2)
                n += GetPixel(p.main->backDC, x, y) != RGB(0x30, 0x30, 0x30);
        return n;
    };
    RECT client;
    GetClientRect(p.window, &client);
    ASSERT_TRUE(p.main->logoShown);
    EXPECT_GT(logoPixels(client.bottom / 2 - 40, client.bottom / 2 + 40), 100) << "the empty console shows the logo";
    p.AddStrip(KOVA_SYNTH_DLL, "KovaSynthI");
    CInstrument* strip = p.main->engine->instruments.at(0);
    int stripBottom = strip->absY + strip->height;
    ASSERT_TRUE(p.main->logoShown) << "one strip leaves room below it";
    EXPECT_GE(p.main->logoY, stripBottom + kLogoMargin);
    EXPECT_LE(p.main->logoY + p.main->logoHeight + kLogoMargin, p.main->infoPanel->absY);
    EXPECT_GT(logoPixels(p.main->logoY, p.main->logoY + p.main->logoHeight), 100) << "drawn where it was placed";
    EXPECT_EQ(logoPixels(stripBottom, p.main->logoY), 0) << "nothing of it between the strip and its place";
}

// More strips than rows: the strip scroll bar is drawn beside them, and its arrow brings the
// next strip into view.
TEST(MainWindow, StripScrollBarReachesEveryStrip)
{
    Program p;
    CScrollbarCtrl* bar = p.main->stripScrollbar;
    auto& strips = p.main->engine->instruments;
    while (strips.size() < 12 && (bar->visibleUnits == 0 || (int)strips.size() <= bar->visibleUnits))
        p.AddStrip(KOVA_SYNTH_DLL, "KovaSynthI");
    ASSERT_GT((int)strips.size(), bar->visibleUnits);
    ASSERT_GT(bar->visibleUnits, 0);
    int rows = bar->visibleUnits;
    p.main->RedrawAll();
    ASSERT_TRUE(bar->visible);
    int drawn = 0;
    for (int y = bar->absY; y < bar->absY + bar->height; y += 4)
        drawn += GetPixel(p.main->backDC, bar->absX + bar->width / 2, y) != RGB(0x30, 0x30, 0x30);
    EXPECT_GT(drawn, bar->height / 8) << "the bar is drawn";
    EXPECT_TRUE(strips.at(0)->visible);
    EXPECT_FALSE(strips.at(rows)->visible);

    int x = bar->absX + bar->width / 2, y = bar->absY + bar->height - 5;
    Pump(120); // the button guard lets a press through only a moment after a release
    SendMessageA(p.window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageA(p.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(p.window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Pump(60);
    EXPECT_EQ(bar->position, 1);
    EXPECT_FALSE(strips.at(0)->visible);
    EXPECT_TRUE(strips.at(rows)->visible) << "the next strip came into view";
    ASSERT_TRUE(SaveWindowBmp(p.window, Dir() + "main-window-many-strips.bmp"));
}

// A drag on the tempo fader moves the tempo by the distance dragged, from where it was.
TEST(MainWindow, TempoFaderDragsFromTheTempoItHas)
{
    Program p;
    CFaderCtrl* f = p.main->tempoFader;
    p.main->engine->tempo = 120.0f;
    f->Redraw(true);
    float track = (float)(f->width - f->thumbWidth);
    int x = f->absX + f->thumbWidth / 2 + (int)(track * (120.0f - 10.0f) / 230.0f), y = f->absY + f->height / 2;
    Pump(120); // the button guard lets a press through only a moment after a release
    SendMessageA(p.window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageA(p.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(p.window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 5, y));
    SendMessageA(p.window, WM_LBUTTONUP, 0, MAKELPARAM(x + 5, y));
    EXPECT_NEAR(p.main->engine->tempo, 120.0f + 5.0f * 230.0f / track, 0.01f);
}

// The pixels of a control's rectangle as the window shows them.
static std::vector<COLORREF> ShownPixels(HWND window, const CControl* c)
{
    std::vector<COLORREF> px;
    HDC dc = GetDC(window);
    for (int y = c->absY; y < c->absY + c->height; ++y)
        for (int x = c->absX; x < c->absX + c->width; ++x)
            px.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return px;
}

// A drag on TEMPO, MASTER LEVEL and a strip's LEVEL and PAN: what the window shows when the
// button comes up is what the control draws for the value it holds, value text included.
TEST(MainWindow, ReadoutsShowTheValueTheyHoldAfterADrag)
{
    Program p;
    CInstrument* strip = p.AddStrip(KOVA_SYNTH_DLL, "KovaSynthI");
    p.main->RedrawAll();
    Pump(200);
    struct Case {
        CControl* control;
        int dx, dy; // one drag step; the drag makes three
    } cases[] = {{p.main->tempoFader, 7, 0},
                 {p.main->masterLevelFader, -9, 0},
                 {strip->levelFader, -9, 0},
                 {strip->panKnob, 0, -5}};
    for (const Case& c : cases) {
        CControl* f = c.control;
        ASSERT_TRUE(f->visible);
        std::string before = f->valueText;
        int x = f->absX + f->width / 2, y = f->absY + f->height / 2;
        if (auto* fader = dynamic_cast<CFaderCtrl*>(f)) {
            int tx, ty, l;
            fader->ThumbPlace(&tx, &ty, &l);
            x = tx + fader->thumbWidth / 2;
            y = ty + fader->thumbHeight / 2;
        }
        Pump(60); // the button guard lets a press through only a moment after a release
        SendMessageA(p.window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        SendMessageA(p.window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        for (int step = 1; step <= 3; ++step)
            SendMessageA(p.window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + step * c.dx, y + step * c.dy));
        SendMessageA(p.window, WM_LBUTTONUP, 0, MAKELPARAM(x + 3 * c.dx, y + 3 * c.dy));
        std::vector<COLORREF> shown = ShownPixels(p.window, f);
        std::string after = f->valueText;
        EXPECT_NE(after, before) << "the drag changed the value";
        f->Draw();
        f->Blit();
        EXPECT_TRUE(shown == ShownPixels(p.window, f)) << before << " -> " << after << ": the readout lags";
    }
    char tempo[16];
    std::snprintf(tempo, sizeof tempo, "%.1f", (double)p.main->engine->tempo);
    EXPECT_STREQ(p.main->tempoFader->valueText, tempo);
}

// A program chosen from the strip's program menu (or by its arrows) is named in its selector.
TEST(MainWindow, ProgramSelectorNamesTheChosenProgram)
{
    Program p;
    IHostShell* before = SetHostShell(&ShellHost());
    CInstrument* synth = p.AddStrip(KOVA_SYNTH_DLL, "KovaSynthI");
    synth->plugin->SetProgram(51);
    EXPECT_STREQ(synth->programSelector->text, synth->plugin->programName);
    EXPECT_STREQ(synth->programSelector->text, "BassII");
    SetHostShell(before);
}

// Closing an instrument's editor frame turns its strip's editor switch off and keeps the frame's
// placement; closing an insert's frame leaves the strip's switches as they were.
TEST(MainWindow, ClosingEditorFrames)
{
    Program p;
    IHostShell* previous = SetHostShell(&ShellHost());
    CInstrument* synth = p.AddStrip(KOVA_SYNTH_DLL, "KovaSynthI");
    ASSERT_TRUE(synth->inserts[0]->Load(KOVA_REVERB_DLL, kPluginKindEffect));
    SettingsWriteInt("Windows", "PluginLeft", -1);

    synth->editorWindowOn = 1.0f;
    synth->plugin->OpenEditor();
    HWND frame = (HWND)synth->plugin->editorWindow;
    ASSERT_TRUE(frame);
    SetWindowPos(frame, nullptr, 130, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Pump(100);
    SendMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(synth->editorWindowOn, 0.0f);
    EXPECT_EQ(synth->plugin->editorWindow, nullptr);
    EXPECT_EQ(SettingsReadInt("Windows", "PluginLeft", -1), 130);
    EXPECT_EQ(SettingsReadInt("Windows", "PluginTop", -1), 90);

    synth->editorWindowOn = 1.0f;
    synth->insertOn[0] = 1.0f;
    synth->inserts[0]->OpenEditor();
    frame = (HWND)synth->inserts[0]->editorWindow;
    ASSERT_TRUE(frame);
    SendMessageA(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(synth->inserts[0]->editorWindow, nullptr);
    EXPECT_EQ(synth->editorWindowOn, 1.0f);
    EXPECT_EQ(synth->insertOn[0], 1.0f);
    synth->editorWindowOn = 0.0f;
    SetHostShell(previous);
}

// The preset row: two presets added through its menu, a value changed, preset 0 recalled by a
// click on its button gives the stored value back and preset 1 the changed one; the menu's MIDI
// channel popup sets the trigger channel.
TEST(MainWindow, PresetRowStoresAndRecalls)
{
    Program p;
    SettingsWriteInt("Settings", "PresetOn", 1);
    IHostShell* before = SetHostShell(&ShellHost());
    CWinControlMain* main = p.main;
    EXPECT_EQ(GetHostShell()->Presets(), &main->presets);
    CInstrument* synth = p.AddStrip(KOVA_SYNTH_DLL, "KovaSynthI");
    main->OnSize();
    CPresetSelectorCtrl* row = main->presetSelector;
    ASSERT_TRUE(row->visible);
    auto press = [&](int slot, bool right, UINT down = 0) {
        Pump(120); // the button guard lets a press through only a moment after a release
        int x = row->absX + slot * row->cellWidth + row->cellWidth / 2, y = row->absY + row->height - 4;
        SendMessageA(p.window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        if (!down)
            down = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
        SendMessageA(p.window, down, right ? MK_RBUTTON : MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(p.window, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    };

    synth->level = 100.0f;
    p.answerer.popupAnswer = CPresetSelectorCtrl::kAddPreset;
    press(0, true);
    press(0, true, WM_RBUTTONDBLCLK); // a quick second right click arrives as a double click
    EXPECT_EQ(main->presets.count, 2);
    EXPECT_EQ(synth->presets.size(), 2u);
    EXPECT_EQ(main->presets.selected, 1.0f);
    EXPECT_EQ(row->maxValue, 2.0f);

    synth->level = 20.0f;
    press(0, false);
    EXPECT_EQ(main->presets.selected, 0.0f);
    EXPECT_EQ(main->presets.previous, 0.0f);
    EXPECT_EQ(synth->level, 100.0f);
    press(1, false);
    EXPECT_EQ(synth->level, 20.0f);
    Pump(200);
    EXPECT_TRUE(SaveWindowBmp(p.window, Dir() + "main-window-presets.bmp", true));

    // The MIDI channel popup: its fourth item is channel 2 (stored as 3).
    p.answerer.popupAnswer = CPresetSelectorCtrl::kMidiChannel;
    press(0, true);
    EXPECT_EQ(main->presets.midiChannel, 3);
    EXPECT_EQ(main->presets.selected, 1.0f);
    EXPECT_EQ(p.answerer.boxes, 0) << p.answerer.lastBox;
    SettingsWriteInt("Settings", "PresetOn", 0);
    SetHostShell(before);
}

namespace {

// Shows a popup for real and photographs the screen while its loop runs: the first tick types
// `keys` into the menu (to open a submenu), the next one takes the picture and closes the menu.
struct PopupShot : IUiAnswerer {
    std::string shot;
    std::vector<WORD> keys;
    std::vector<std::string> items;
    bool taken = false;
    int ticks = 0;
    int OnMessageBox(HWND, const char*, const char*, UINT) override { return IDOK; }
    INT_PTR OnDialog(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) override { return IDCANCEL; }
    bool OnFileDialog(OPENFILENAMEA*, bool) override { return false; }
    int OnPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner) override
    {
        items.clear();
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[128] = "";
            GetMenuStringA(menu, (UINT)i, text, sizeof text, MF_BYPOSITION);
            items.push_back(text);
        }
        Current() = this;
        ticks = 0;
        SetTimer(owner, 79, 400, &Tick);
        TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
        KillTimer(owner, 79);
        Current() = nullptr;
        return 0; // nothing chosen
    }
    static PopupShot*& Current()
    {
        static PopupShot* current = nullptr;
        return current;
    }
    static void CALLBACK Tick(HWND hwnd, UINT, UINT_PTR id, DWORD)
    {
        PopupShot* self = Current();
        if (!self) {
            KillTimer(hwnd, id);
            return;
        }
        if (self->ticks++ == 0 && !self->keys.empty()) {
            for (WORD key : self->keys) {
                keybd_event((BYTE)key, 0, 0, 0);
                keybd_event((BYTE)key, 0, KEYEVENTF_KEYUP, 0);
            }
            return;
        }
        KillTimer(hwnd, id);
        RECT r;
        GetWindowRect(GetMainHwnd(), &r);
        r.right = r.left + 900;
        r.bottom = r.top + 560;
        self->taken = shelltest::SaveScreenBmp(r, self->shot);
        EndMenu();
    }
};

void WriteFile(const std::string& path, const char* text)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

bool Holds(const std::vector<std::string>& items, const char* text)
{
    for (const std::string& s : items)
        if (s == text)
            return true;
    return false;
}

} // namespace

// The INSTRUMENT button's popup (its New submenu open on the scanned instruments, then the
// Instruments folder's tree) and the Programs button's popup of songs, shown for real and
// photographed: main-window-load-instrument-menu.bmp and main-window-programs-menu.bmp.
TEST(MainWindow, LoadInstrumentAndProgramsPopups)
{
    Program p;
    IHostShell* before = SetHostShell(&ShellHost());
    CWinControlMain* main = p.main;
    p.AddStrip(KOVA_SYNTH_DLL, "KovaSynthI");
    p.AddStrip(KOVA_DRUMS_DLL, "KovaDrums");
    main->OnSize();

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string base = std::string(temp) + "kova-popups\\";
    for (const char* folder : {"", "Instruments", "Instruments\\Drums", "Instruments\\Pads", "Programs",
                               "Programs\\Live Sets"})
        CreateDirectoryA((base + folder).c_str(), nullptr);
    for (const char* name : {"Acid Bass", "Deep Sub", "Lead Saw", "Drums\\House Kit", "Drums\\Break Kit",
                             "Pads\\Warm Strings", "Pads\\Glass Pad"})
        WriteFile(base + "Instruments\\" + name + ".ist", "PLUGIN;END;\r\n");
    for (const char* name : {"BassDrums", "HouseMusic", "HouseYa", "Siren", "Tempo100", "Live Sets\\Friday Night"})
        WriteFile(base + "Programs\\" + name + ".prg", "VERSION;1.5;\r\n");
    char instruments[MAX_PATH], programs[MAX_PATH];
    CopyText(instruments, GetInstrumentsDir());
    CopyText(programs, GetProgramsDir());
    CopyText(GetInstrumentsDir(), MAX_PATH, (base + "Instruments\\").c_str());
    CopyText(GetProgramsDir(), MAX_PATH, (base + "Programs\\").c_str());
    std::vector<std::string> scanned = Shell().pluginInstrumentList;
    Shell().pluginInstrumentList = {"KovaDrums", "KovaSampler", "KovaSynthI"};

    PopupShot shot;
    UiSetAnswerer(&shot);
    Pump(200);
    POINT origin{0, 0};
    ClientToScreen(p.window, &origin);
    CSwitchCtrl* load = main->loadInstrumentButton;
    SetCursorPos(origin.x + load->absX + 8, origin.y + load->absY + load->height);
    shot.shot = Dir() + "main-window-load-instrument-menu.bmp";
    shot.keys = {VK_DOWN, VK_RIGHT};
    main->OnLoadInstrumentMenu();
    EXPECT_TRUE(shot.taken);
    EXPECT_EQ(shot.items, (std::vector<std::string>{"New", "Load Instrument...", "", "Drums", "Pads", "Acid Bass",
                                                    "Deep Sub", "Lead Saw"}));

    CSwitchCtrl* songs = main->programsButton;
    ASSERT_TRUE(songs->visible);
    SetCursorPos(origin.x + songs->absX + 8, origin.y + songs->absY + songs->height);
    shot.shot = Dir() + "main-window-programs-menu.bmp";
    shot.keys = {VK_DOWN};
    shot.taken = false;
    main->OnProgramsMenu();
    EXPECT_TRUE(shot.taken);
    EXPECT_TRUE(Holds(shot.items, "Live Sets"));
    EXPECT_TRUE(Holds(shot.items, "HouseMusic"));
    EXPECT_TRUE(Holds(shot.items, "Tempo100"));
    EXPECT_EQ(main->engine->instruments.size(), 2u) << "nothing was chosen";

    UiSetAnswerer(&p.answerer);
    Shell().pluginInstrumentList = scanned;
    CopyText(GetInstrumentsDir(), MAX_PATH, instruments);
    CopyText(GetProgramsDir(), MAX_PATH, programs);
    SetHostShell(before);
}

// A master insert the song named whose library is missing: its slot shows the library's name,
// dimmed, and the slot menu's Remove empties it, so that the next save names it no more.
TEST(MainWindow, MissingMasterInsertShowsItsNameAndCanBeRemoved)
{
    Program p;
    CWinControlMain* main = p.main;
    SetPluginAllowedFolders({"C:\\gone\\"});
    const std::string song = "VERSION;1.5;\r\nMASTER_INSERT1_PLUGIN;C:\\gone\\KovaSpace.dll;\r\nMASTER_INSERT1_ON;1.0000;\r\n"
                             "MASTER_INSERT_PRESET_1;START;\r\nPRESET;END;\r\n";
    FILE* f = std::tmpfile();
    std::fwrite(song.data(), 1, song.size(), f);
    std::rewind(f);
    ASSERT_TRUE(ReadProject(f));
    std::fclose(f);
    main->UpdateMasterInsertSlots();
    CSwitchFaderCtrl* slot = main->masterInsertSlots[0];
    EXPECT_EQ(slot->empty, 1);
    EXPECT_EQ(slot->missing, 1);
    EXPECT_STREQ(slot->caption, "KovaSpace");
    EXPECT_EQ(main->masterInsertSlots[1]->missing, 0);
    Pump(200);
    ASSERT_TRUE(SaveWindowBmp(p.window, Dir() + "main-window-missing-master-insert.bmp"));

    p.answerer.popupAnswer = 3; // "Remove"
    CWinControlMain::OnMasterInsertSlotMenu(slot);
    EXPECT_EQ(slot->missing, 0);
    EXPECT_FALSE(IsKeptProjectSlot(main->engine->masterInserts[0]));
    f = std::tmpfile();
    ASSERT_TRUE(WriteProject(f));
    std::string saved((size_t)std::ftell(f), '\0');
    std::rewind(f);
    ASSERT_EQ(std::fread(saved.data(), 1, saved.size(), f), saved.size());
    std::fclose(f);
    EXPECT_EQ(saved.find("MASTER_INSERT1_"), std::string::npos);
    EXPECT_EQ(saved.find("KovaSpace"), std::string::npos);
    SetPluginAllowedFolders({});
}

// A strip wide enough for its mixer section shows the EQ curve, EQ ON and the effect slots; the
// faders' captions and values stay clear of their thumbs at both ends of the travel.
TEST(MainWindow, WideStripShowsItsMixerSectionAndReadableFaders)
{
    Program p;
    CWinControlMain* main = p.main;
    CInstrument* low = p.AddStrip(KOVA_SYNTH_DLL, "KovaSynthI");
    CInstrument* high = p.AddStrip(KOVA_DRUMS_DLL, "KovaDrums");
    SetWindowPos(p.window, nullptr, 0, 0, 1280, 780, SWP_NOMOVE | SWP_NOZORDER);
    main->OnSize();
    ASSERT_GE(low->width, 1210);
    for (CInstrument* s : {low, high}) {
        EXPECT_TRUE(s->eqCurve->visible);
        EXPECT_TRUE(s->eqOnSwitch->visible);
        for (CSwitchFaderCtrl* slot : s->sendSlots)
            EXPECT_TRUE(slot->visible);
        for (CSwitchFaderCtrl* slot : s->insertSlots)
            EXPECT_TRUE(slot->visible);
    }
    low->level = 0.0f;
    high->level = 127.0f;
    for (CInstrument* s : {low, high})
        FormatGainDb(s->level, s->levelFader->valueText, 1);
    SetMasterLevelControl(90.0f);
    main->OnSize();
    for (CFaderCtrl* f : {low->levelFader, high->levelFader, main->masterLevelFader, main->tempoFader}) {
        int x, y, l;
        f->ThumbPlace(&x, &y, &l);
        EXPECT_GE(y - f->absY, 12) << f->caption; // below the caption and value line
        EXPECT_LE(y - f->absY + f->thumbHeight, f->height) << f->caption;
    }
    Pump(200);
    ASSERT_TRUE(SaveWindowBmp(p.window, Dir() + "main-window-wide.bmp"));
}

// The times the output device ran dry lead the CPU figure on the info line, drawn whole.
TEST(MainWindow, InfoLineCountsDropouts)
{
    Program p;
    CInfoCtrl* info = p.main->infoPanel;
    Pump(120);
    EXPECT_EQ(std::string(info->sideText).rfind("CPU ", 0), 0u) << info->sideText;
    p.main->engine->dropouts.store(3);
    Pump(120);
    EXPECT_EQ(std::string(info->sideText).rfind("Dropouts: 3   CPU ", 0), 0u) << info->sideText;
    const int right = info->absX + info->width;
    int lit = 0;
    for (int x = right - 140; x < right - 90; ++x)
        for (int y = info->absY + 2; y < info->absY + info->height - 4; ++y)
            lit += GetPixel(p.main->backDC, x, y) == RGB(0xfa, 0xfa, 0xfa);
    EXPECT_GT(lit, 20) << "the count is drawn left of the CPU figure";
    ASSERT_TRUE(SaveWindowBmp(p.window, Dir() + "main-window-dropouts.bmp"));
    p.main->engine->dropouts.store(0);
    Pump(120);
    EXPECT_EQ(std::string(info->sideText).rfind("CPU ", 0), 0u) << info->sideText;
}
