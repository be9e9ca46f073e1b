// The piano roll served by the program's own 40 ms tick under wine: the main window's procedure,
// the program's timer view and a real timer. A pattern chosen in the roll's cells, on the strip or
// in KovaDrums' editor is the one the roll's editors show, and what is drawn there is saved in it;
// while playing the play line moves. The strips' smaller wiring: editor frame titles, the program
// arrows, the effect switches and the title button. Screenshots: pianoroll-tick-*-screenshot.bmp.
#include <windows.h>

#include "common/DrumProtocol.h"
#include "common/win/UiSeam.h"
#include "host/controls/EventCtrl.h"
#include "host/controls/PatternSelCtrl.h"
#include "host/controls/PianoRollCtrl.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/SwitchFaderCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/Settings.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"
#include "host/shell/Commands.h"
#include "host/shell/MainTimer.h"
#include "host/shell/ShellSeams.h"
#include "host/shell/win/SettingsDialogs.h"
#include "host/shell/win/Shell.h"
#include "tests/shell/win/MainProgram.h"
#include "tests/shell/win/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using shelltest::Dir;
using shelltest::Pump;

struct Answerer : IUiAnswerer {
    std::string savePath;
    int OnMessageBox(HWND, const char*, const char*, UINT) override { return IDOK; }
    // A dialog runs modeless through its procedure while the script types into it and presses OK.
    std::function<void(HWND)> dialogScript;
    INT_PTR OnDialog(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc, LPARAM param) override
    {
        if (!dialogScript)
            return IDCANCEL;
        HWND d = CreateDialogParamA(instance, name, parent, proc, param);
        if (!d)
            return IDCANCEL;
        dialogScript(d);
        bool ended = !IsWindowVisible(d);
        DestroyWindow(d);
        return ended ? IDOK : IDCANCEL;
    }
    int OnPopupMenu(HMENU, UINT, int, int, HWND) override { return 0; }
    bool OnFileDialog(OPENFILENAMEA* ofn, bool save) override
    {
        if (!save || savePath.empty() || !ofn->lpstrFile)
            return false;
        std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", savePath.c_str());
        return true;
    }
};

// Pumps the program's messages (its timer among them) until done() holds; false after ms.
bool PumpUntil(const std::function<bool()>& done, int ms)
{
    DWORD end = GetTickCount() + (DWORD)ms;
    while (!done()) {
        if ((int)(end - GetTickCount()) <= 0)
            return false;
        Pump(20);
    }
    return true;
}

// A press and release of the left button at a client point of a window, through its procedure.
void Click(HWND window, int x, int y)
{
    Pump(120); // the button guard lets a press through only a moment after a release
    SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// The middle of a cell of a pattern selector ({-1, -1} when its own hit test disagrees).
POINT CellPoint(const CPatternSelCtrl* cells, int cell)
{
    POINT p{cells->absX + cell * cells->cellWidth + cells->cellWidth / 2, cells->absY + cells->rowTop + cells->cellHeight / 2};
    return cells->CellAt(p.x, p.y) == cell ? p : POINT{-1, -1};
}

// The pattern records of a saved pattern or song file: pattern index -> its notes as (step, key),
// and the pattern indices that hold mix-parameter events.
struct SavedPatterns {
    std::vector<std::set<std::pair<int, int>>> notes = std::vector<std::set<std::pair<int, int>>>(16);
    std::set<int> mixEvents;
};
SavedPatterns ReadSavedPatterns(const std::string& path)
{
    SavedPatterns out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        std::string v;
        while (std::getline(fields, v, ';'))
            f.push_back(v);
        if (f.size() < 2)
            continue;
        int p = std::atoi(f[1].c_str());
        if (p < 0 || p > 15)
            continue;
        if (f[0] == "PATTERN_NOTES")
            for (size_t i = 4; i + 3 < f.size(); i += 4)
                out.notes[(size_t)p].insert({(int)std::atof(f[i].c_str()), std::atoi(f[i + 1].c_str())});
        else if (f[0] == "PATTERN_MIXPARAM_EVENTS")
            out.mixEvents.insert(p);
    }
    return out;
}

// The main window, its timer and the piano roll as the start-up makes them.
struct Program : shelltest::MainProgram<Answerer> {
    CWinControlPianoRoll* roll = nullptr;

    Program()
        : MainProgram({"KovaStudioRollTickTest", 1240, 780, true,
                       {{"AudioSettings", "SampleRate", 44100},
                        {"AudioSettings", "BufferSize", 1024},
                        {"Windows", "PianoRoolZoomTime", 24},
                        {"Windows", "PianoRoolZoomKey", 12}}})
    {
        main->SetPlaylistLength(main->engine->songLength);
        // As the start-up leaves it: the windows follow what plays.
        main->engine->followPlaying = 1.0f;
        main->engine->autoScroll = 0.0f;
        HWND dialog = CreateDialogParamA(Shell().instance, MAKEINTRESOURCEA(kIdPianoRollDialog), window,
                                         ToolWindowDlgProc, 0);
        EXPECT_NE(dialog, nullptr);
        roll = new CWinControlPianoRoll(dialog);
        Shell().winControlList.push_back(roll);
        SetToolWindows(roll, nullptr, nullptr, nullptr, nullptr);
        StartTimer();
        Pump(200);
    }
    ~Program()
    {
        Halt();
        roll->Unbind();
        ShowWindow(roll->hwnd, SW_HIDE);
        SetToolWindows(nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    // The roll open on the strip, its top row the key topKey.
    void OpenRoll(CInstrument* strip, int topKey)
    {
        strip->pianoRollWindowOn = 1.0f;
        ASSERT_TRUE(ShellHost().ShowPianoRoll(strip, true));
        SetWindowPos(roll->hwnd, HWND_TOP, 20, 20, 1000, 640, 0);
        Pump(200);
        roll->noteEditor->editor.firstKeyRow = 127 - topKey;
        roll->noteEditor->Redraw(true);
    }

    // Note and event editor geometry of the roll, in its client pixels.
    int NoteX(float step) const
    {
        const CNoteEditor& e = roll->noteEditor->editor;
        return e.x + e.keyboardWidth + (int)((step - (float)e.firstStep) * (float)e.pps);
    }
    int NoteY(int key) const
    {
        const CNoteEditor& e = roll->noteEditor->editor;
        return e.y + CNoteEditor::kRulerHeight + e.RowOf(key) * e.ppk + e.ppk / 2;
    }
    // A note clicked in, and a few points drawn with the event editor's pencil.
    void PaintNoteAndEvents(int step, int key)
    {
        Click(roll->hwnd, NoteX((float)step + 0.5f), NoteY(key));
        CEventCtrl* ev = roll->eventEditor;
        int x = ev->absX + ev->leftMargin + 30, y = ev->absY + ev->topMargin + ev->GridHeight() / 2;
        Pump(120);
        SendMessageA(roll->hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        SendMessageA(roll->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        for (int i = 1; i <= 4; ++i)
            SendMessageA(roll->hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + i * 20, y - i * 5));
        SendMessageA(roll->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x + 80, y - 20));
    }
    // The roll's File "Save As ..." into path.
    SavedPatterns SavePatternFile(const std::string& path)
    {
        std::remove(path.c_str());
        answerer.savePath = path;
        SendMessageA(roll->hwnd, WM_COMMAND, MAKEWPARAM(cmd::kPatternSaveAs, 0), 0);
        answerer.savePath.clear();
        return ReadSavedPatterns(path);
    }
    // The roll's editors show and edit pattern n of the strip.
    bool RollShows(CInstrument* strip, int n) const
    {
        CEventCtrl* ev = roll->eventEditor;
        CParamEvent* level = strip->mixParams.empty() ? nullptr : strip->mixParams[0];
        return roll->noteEditor->editor.pattern == strip->PatternAt(n) &&
               (!ev->events || !level || ev->events == &level->patternEvents[n]);
    }
};

// The drum machine's editor, open in its frame: the window its controls draw in.
HWND DrumEditorView(CInstrument* drums)
{
    HWND frame = (HWND)drums->plugin->editorWindow;
    HWND holder = frame ? GetDlgItem(frame, 1000) : nullptr;
    HWND view = holder ? GetWindow(holder, GW_CHILD) : nullptr;
    return view ? view : holder;
}

// The colour of a pixel of a window as it shows on the screen.
COLORREF ScreenPixel(HWND window, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(window, &p);
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return c;
}

// Channel 1's step row in KovaDrums' editor: a step's gate bar, near the bottom of its cell.
POINT DrumStepPoint(int step) { return POINT{10 + step * 24 + 12, 128 + 46 - 4}; }

} // namespace

// Pattern 3 (index 2) chosen in three places; each time the roll's note grid and event editor
// move to it within a few ticks, and what is drawn next is saved in pattern 3, not in pattern 1.
TEST(PianoRollTick, ThePatternChosenAnywhereIsTheOneDrawnIn)
{
    struct Case {
        const char* name;
        bool drums;
        int source; // 0 the roll's cells, 1 the strip's cells, 2 KovaDrums' editor
    };
    const Case cases[] = {{"roll-cells", false, 0}, {"strip-cells", false, 1}, {"drum-editor", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        CInstrument* strip = c.drums ? p.AddStrip(KOVA_DRUMS_DLL, "Drums") : p.AddStrip(KOVA_SYNTH_DLL, "Synth");
        // Pattern 1 holds a note on step 1, pattern 3 one on step 5 (both on channel 1's key).
        strip->PatternAt(0)->AddNote(0.0f, 1.0f, 36, 120);
        strip->PatternAt(2)->AddNote(4.0f, 1.0f, 36, 120);
        p.OpenRoll(strip, 48);
        ASSERT_TRUE(p.RollShows(strip, 0));
        HWND drumView = nullptr;
        if (c.drums) {
            strip->editorWindowOn = 1.0f;
            CInstrument::OnEditorButton(strip->editorSwitch);
            HWND frame = (HWND)strip->plugin->editorWindow;
            ASSERT_NE(frame, nullptr);
            SetWindowPos(frame, HWND_TOP, 150, 300, 0, 0, SWP_NOSIZE);
            drumView = DrumEditorView(strip);
            ASSERT_NE(drumView, nullptr);
            Pump(300);
        }

        if (c.source == 0) {
            POINT at = CellPoint(p.roll->patternSelector, 2);
            ASSERT_GE(at.x, 0);
            Click(p.roll->hwnd, at.x, at.y);
        } else if (c.source == 1) {
            ASSERT_TRUE(strip->patternSelector->visible);
            POINT at = CellPoint(strip->patternSelector, 2);
            ASSERT_GE(at.x, 0);
            Click(p.window, at.x, at.y);
        } else {
            // KovaDrums' pattern row: sixteen cells of 29 pixels from x 10, y 40 to 70.
            SendMessageA(drumView, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10 + 2 * 29 + 14, 55));
            SendMessageA(drumView, WM_LBUTTONUP, 0, MAKELPARAM(10 + 2 * 29 + 14, 55));
        }
        EXPECT_TRUE(PumpUntil([&] { return strip->selectedPattern == 2; }, 2000));
        EXPECT_TRUE(PumpUntil([&] { return p.RollShows(strip, 2); }, 2000)) << "the roll stays on the old pattern";
        Pump(200);
        // A note on channel 1's key, then events: both go to pattern 3.
        p.PaintNoteAndEvents(8, 36);
        Pump(200);
        if (c.drums) {
            // KovaDrums' grid shows pattern 3's steps (5 and the one painted, 9), not pattern 1's.
            HWND frame = (HWND)strip->plugin->editorWindow;
            SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            InvalidateRect(drumView, nullptr, FALSE);
            Pump(400);
            shelltest::SaveWindowBmp(frame, Dir() + "pianoroll-tick-drums-screenshot.bmp");
            // Steps 1, 5, 9 and 13 share their cell's look; 13 is empty in both patterns.
            auto at = [&](int step) { return ScreenPixel(drumView, DrumStepPoint(step).x, DrumStepPoint(step).y); };
            COLORREF empty = at(12);
            EXPECT_NE(at(4), empty) << "KovaDrums does not show pattern 3's step 5";
            EXPECT_NE(at(8), empty) << "KovaDrums does not show the step painted in the roll";
            EXPECT_EQ(at(0), empty) << "KovaDrums shows a step of pattern 1";
        }
        SavedPatterns saved = p.SavePatternFile(Dir() + "pianoroll-tick-" + c.name + ".ptn");
        std::set<std::pair<int, int>> third{{4, 36}, {8, 36}}, first{{0, 36}};
        EXPECT_EQ(saved.notes[2], third) << "the note is not in pattern 3";
        EXPECT_EQ(saved.notes[0], first);
        EXPECT_EQ(saved.mixEvents, std::set<int>{2}) << "the events are not in pattern 3 only";
        if (c.source == 0)
            shelltest::SaveWindowBmp(p.roll->hwnd, Dir() + "pianoroll-tick-pattern3-screenshot.bmp", true);
        if (c.drums) {
            strip->editorWindowOn = 0.0f;
            CInstrument::OnEditorButton(strip->editorSwitch);
        }
    }
}

// A pencil stroke in the event editor while the strip's selected pattern changes elsewhere (a MIDI
// program change, the drum machine): the ticks wait, the whole stroke lands in the pattern it began
// in, and the editors then show the new pattern.
TEST(PianoRollTick, AnEventStrokeEndsInThePatternItBeganIn)
{
    Program p;
    CInstrument* strip = p.AddStrip(KOVA_SYNTH_DLL, "Synth");
    p.OpenRoll(strip, 48);
    ASSERT_TRUE(p.RollShows(strip, 0));
    CEventCtrl* ev = p.roll->eventEditor;
    CParamEvent* level = strip->mixParams[0];
    int x = ev->absX + ev->leftMargin + 30, y = ev->absY + ev->topMargin + ev->GridHeight() / 2;
    SendMessageA(p.roll->hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageA(p.roll->hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(p.roll->hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 40, y - 10));
    ASSERT_TRUE(ev->GestureActive());
    strip->SelectPattern(2);
    Pump(300); // several ticks
    EXPECT_TRUE(ev->GestureActive()) << "a tick ended the stroke";
    const int endX = x + 160;
    for (int i = 1; i <= 6; ++i)
        SendMessageA(p.roll->hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 40 + i * 20, y - 10 - i * 5));
    SendMessageA(p.roll->hwnd, WM_LBUTTONUP, 0, MAKELPARAM(endX, y - 40));
    ASSERT_FALSE(level->patternEvents[0].empty());
    EXPECT_GE(level->patternEvents[0].back()->time, std::floor(ev->StepAt(endX))) << "the stroke was cut short";
    EXPECT_TRUE(level->patternEvents[2].empty());
    EXPECT_TRUE(PumpUntil([&] { return p.RollShows(strip, 2); }, 2000)) << "the roll stays on the old pattern";
}

// While the song plays, the play line moves along the roll: two screenshots half a second apart
// show it in different columns of the ruler.
TEST(PianoRollTick, ThePlayLineMovesWhilePlaying)
{
    Program p;
    CInstrument* synth = p.AddStrip(KOVA_SYNTH_DLL, "Synth");
    for (int i = 0; i < 4; ++i)
        synth->PatternAt(0)->AddNote((float)(i * 4), 2.0f, 60, 100);
    p.OpenRoll(synth, 64);
    SetTempoControl(120.0f);
    p.main->engine->playing = 1.0f;
    CWinControlMain::OnPlay(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return synth->currentStep >= 0; }, 3000)) << "the transport does not run";
    // The ruler cell of each of the pattern's 16 steps, read from the screen: the play step's
    // cell is drawn apart from the others.
    auto playColumn = [&](const char* shot) {
        shelltest::SaveWindowBmp(p.roll->hwnd, Dir() + shot, true);
        const CNoteEditor& e = p.roll->noteEditor->editor;
        std::vector<COLORREF> cells;
        for (int s = 0; s < 16; ++s)
            cells.push_back(ScreenPixel(p.roll->hwnd, p.NoteX((float)s) + 3, e.y + 3));
        int odd = -1, count = 0;
        for (int s = 0; s < 16; ++s) {
            int same = 0;
            for (COLORREF other : cells)
                same += other == cells[(size_t)s];
            if (same == 1) {
                odd = s;
                ++count;
            }
        }
        return count == 1 ? odd : -1;
    };
    // On a busy machine a tick may come late: each screenshot is taken again until it shows one.
    int first = -1, second = -1;
    EXPECT_TRUE(PumpUntil([&] { return (first = playColumn("pianoroll-tick-play-1-screenshot.bmp")) >= 0; }, 3000))
        << "no play line on the screen";
    Pump(500);
    EXPECT_TRUE(PumpUntil(
        [&] {
            second = playColumn("pianoroll-tick-play-2-screenshot.bmp");
            return second >= 0 && second != first;
        },
        3000))
        << "the play line stays in column " << first;
    // Another pattern shown than the one playing: no play line.
    synth->PatternAt(1)->AddNote(0.0f, 1.0f, 62, 100);
    p.roll->patternSelector->OnMouseDown(CellPoint(p.roll->patternSelector, 1).x,
                                          CellPoint(p.roll->patternSelector, 1).y, 0);
    ASSERT_TRUE(PumpUntil([&] { return p.RollShows(synth, 1); }, 2000));
    Pump(200);
    EXPECT_EQ(p.roll->noteEditor->editor.playStep, -1);
    EXPECT_EQ(p.roll->eventEditor->markerStep, -1);
}

// A note recorded from MIDI while the roll shows its strip goes through the note editor as an
// undo group of its own.
TEST(PianoRollTick, RecordedNotesGoThroughTheNoteEditor)
{
    Program p;
    CInstrument* synth = p.AddStrip(KOVA_SYNTH_DLL, "Synth");
    p.OpenRoll(synth, 64);
    ITimerView& view = ShellTimerView();
    EXPECT_TRUE(view.RecordedNote(synth, 2.0f, 1.0f, 64, 90));
    EXPECT_TRUE(view.RecordedNote(synth, 3.0f, 1.0f, 65, 90));
    CPattern* pattern = synth->PatternAt(0);
    EXPECT_EQ(pattern->notes.size(), 2u);
    p.roll->EditCommand(EditOp::Undo);
    EXPECT_EQ(pattern->notes.size(), 1u);
    // A strip the roll does not show keeps its own way.
    CInstrument* other = p.AddStrip(KOVA_SYNTH_DLL, "Other");
    EXPECT_FALSE(view.RecordedNote(other, 0.0f, 1.0f, 60, 90));
}

namespace {
struct DrumMessages {
    static inline AEffectSetParameterProc original = nullptr;
    static inline std::vector<std::pair<int32_t, float>> seen;
    static void VSTCALLBACK Record(AEffect* e, VstInt32 index, float value)
    {
        seen.push_back({index, value});
        original(e, index, value);
    }
};
} // namespace

// The strips' smaller wiring: an open editor frame follows renames and program changes, the
// program arrows repaint the frame, a switched send tells KovaDrums its name, the title button
// offers the title for renaming; a new timebase reaches the roll's event editor.
TEST(PianoRollTick, StripWiring)
{
    Program p;
    CInstrument* synth = p.AddStrip(KOVA_SYNTH_DLL, "Bass");
    EXPECT_STREQ(synth->titleButton->valueText, "Bass");
    synth->editorWindowOn = 1.0f;
    CInstrument::OnEditorButton(synth->editorSwitch);
    HWND frame = (HWND)synth->plugin->editorWindow;
    ASSERT_NE(frame, nullptr);
    auto title = [&] {
        char t[512] = "";
        GetWindowTextA(frame, t, sizeof t);
        return std::string(t);
    };
    EXPECT_EQ(title(), std::string("Bass - ") + synth->plugin->programName);
    CInstrument::OnRename(synth->titleButton, "Lead");
    EXPECT_EQ(title(), std::string("Lead - ") + synth->plugin->programName);
    synth->plugin->SetProgram(5);
    EXPECT_EQ(title(), std::string("Lead - ") + synth->plugin->programName);

    // The program selector's right arrow: the next program, and the frame repaints.
    Pump(200);
    ValidateRect(frame, nullptr);
    auto* selector = static_cast<CSelectorCtrl*>(synth->programSelector);
    selector->pressedZone = 1;
    CInstrument::OnProgramSelect(selector);
    EXPECT_EQ(synth->plugin->Dispatch(effGetProgram, 0, 0, nullptr, 0.0f), 6);
    RECT dirty{};
    EXPECT_TRUE(GetUpdateRect(frame, &dirty, FALSE)) << "the editor frame is not repainted";
    synth->editorWindowOn = 0.0f;
    CInstrument::OnEditorButton(synth->editorSwitch);

    // A drum strip's send switched on: KovaDrums gets the send's name.
    CInstrument* drums = p.AddStrip(KOVA_DRUMS_DLL, "Drums");
    ASSERT_FALSE(p.main->engine->sendEffects.empty());
    ASSERT_TRUE(p.main->engine->sendEffects[0]->Load(KOVA_REVERB_DLL, kPluginKindEffect));
    DrumMessages::seen.clear();
    DrumMessages::original = drums->plugin->effect->setParameter;
    drums->plugin->effect->setParameter = &DrumMessages::Record;
    drums->sendOn[0] = 1.0f;
    CInstrument::OnEffectSwitch(drums->sendSlots[0]);
    drums->plugin->effect->setParameter = DrumMessages::original;
    bool named = false;
    for (const auto& m : DrumMessages::seen)
        named = named || (m.first == drum_protocol::kHostText && m.second != 0.0f);
    EXPECT_TRUE(named) << "KovaDrums got no name for send 1";

    // A new timebase from the audio settings: the roll's event editor snaps to its ticks.
    p.answerer.dialogScript = [](HWND d) {
        SetDlgItemTextA(d, kIdTimebaseCombo, "192");
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(d, IDOK));
    };
    ShellSettingsDialog(cmd::kAudioMidi);
    p.answerer.dialogScript = nullptr;
    EXPECT_EQ(p.main->engine->timebase, 192);
    EXPECT_FLOAT_EQ(p.roll->eventEditor->resolution, 192.0f / (float)p.main->engine->stepsPerBeat);
    SettingsWriteInt("TimeSignatureSettings", "Timebase", 96);
    p.main->engine->timebase = 96;
}
