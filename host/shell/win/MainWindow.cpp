#include "host/shell/win/Shell.h"

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/MidiEngine.h"
#include "host/engine/Plugin.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/Settings.h"
#include "host/engine/win/TextWin.h"
#include "host/model/Instrument.h"
#include "host/shell/MainTimer.h"

#include <algorithm>

namespace {

int ClampedSetting(const char* section, const char* name, int defaultValue, int low, int high)
{
    int v = SettingsReadInt(section, name, defaultValue);
    return v < low ? low : (v > high ? high : v);
}

void PaintText(HDC dc, const char* text, RECT r, HFONT font, COLORREF colour, UINT format)
{
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextA(dc, text, -1, &r, format | DT_NOPREFIX);
    SelectObject(dc, old);
}

void FillColour(HDC dc, int l, int t, int r, int b, COLORREF colour)
{
    RECT rect{l, t, r, b};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// One read-out of the transport bar: caption above, value in a dark display.
void ReadOut(HDC dc, int x, int y, int w, const char* caption, const char* value, HFONT small, HFONT big,
             COLORREF colour)
{
    PaintText(dc, caption, RECT{x, y, x + w, y + 14}, small, 0x9a9a9a, DT_LEFT | DT_SINGLELINE);
    FillColour(dc, x, y + 16, x + w, y + 42, 0x141414);
    FillColour(dc, x, y + 42, x + w, y + 43, 0x4a4a4a);
    PaintText(dc, value, RECT{x + 8, y + 16, x + w - 8, y + 42}, big, colour, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}

} // namespace

CWinControlMain::CWinControlMain(HWND window) : CWinControl(window, 0, 0)
{
    engine = new CAudio;
    SetAudio(engine);
    engine->beatsPerBar = ClampedSetting("TimeSignatureSettings", "Bar", 4, 1, 64);
    engine->stepsPerBeat = ClampedSetting("TimeSignatureSettings", "Beat", 4, 1, 64);
    engine->timebase = ClampedSetting("TimeSignatureSettings", "Timebase", 96, 1, 960);
    engine->CreateMasterParams();
    engine->AllocateOutputBus();
    engine->scopeOn = 1.0f;
    engine->Start();
    ApplyPresetTrigger();
}

void CWinControlMain::ApplyPresetTrigger()
{
    SetMidiPresetTrigger(presetMidiChannel, presetTrigger != 0, presetMidiNote);
}

void CWinControlMain::StripRemoved(CInstrument* strip)
{
    children.erase(std::remove(children.begin(), children.end(), (CControl*)strip), children.end());
    ForgetControls();
    lastPressedStrip = -1;
    if (CWinControlPianoRoll* roll = GetWinControlPianoRoll())
        if (roll->strip == strip)
            roll->Unbind();
    if (CWinControlBall* ball = GetWinControlBall())
        if (ball->strip == strip)
            ball->strip = nullptr;
}

CWinControlMain::~CWinControlMain() = default;

void CWinControlMain::OnPlay(CControl*)
{
    CWinControlMain* main = GetWinControlMain();
    CAudio* audio = main ? main->engine : nullptr;
    if (!audio)
        return;
    audio->FlagPluginsForReset();
    if (audio->playing == 0.0f) {
        for (CInstrument* s : audio->instruments)
            if (s->plugin && s->plugin->loaded.load())
                QueueMidiEvent(s->plugin, 0xB0, 123, 0, 0, false);
        CRenderHoldOff hold(audio);
        audio->PrepareEvents();
        audio->RequestClearDelayedNotes();
    } else {
        CRenderHoldOff hold(audio);
        for (CInstrument* s : audio->instruments) {
            s->playingPattern = s->selectedPattern;
            s->queuedPattern = -1;
        }
        audio->SeekAllEvents((float)audio->songStep);
    }
    InvalidateRect(main->hwnd, nullptr, FALSE);
}

void CWinControlMain::OnStop(CControl*)
{
    CWinControlMain* main = GetWinControlMain();
    CAudio* audio = main ? main->engine : nullptr;
    if (!audio)
        return;
    float state = audio->playing;
    {
        CRenderHoldOff hold(audio);
        for (CInstrument* s : audio->instruments) {
            s->currentStep = -1;
            s->restartStep = -1;
        }
        audio->songStep = audio->loopOn != 0.0f ? audio->loopStart : 0;
        audio->syncStep = 0;
        audio->samplesToNextStep = 0;
    }
    audio->playing = 0.0f;
    OnPlay(nullptr);
    audio->playing = state;
    if (state != 0.0f)
        OnPlay(nullptr);
    main->positionText = "1:01";
    InvalidateRect(main->hwnd, nullptr, FALSE);
}

void CWinControlMain::SetPlaylistLength(int steps)
{
    if (engine)
        engine->songLength = ClampStepCount(steps);
    OnSize();
}

void CWinControlMain::CloseAudio()
{
    if (engine)
        engine->CloseDevice();
}

void CWinControlMain::UpdateTitle()
{
    std::string title = projectPath.empty() ? "KovaStudio" : "KovaStudio - " + projectPath;
    SetWindowTextA(hwnd, title.c_str());
}

void CWinControlMain::SetProjectPath(const std::string& path)
{
    projectPath = path;
    EnableMenuItem(Shell().mainMenu, cmd::kSave, MF_BYCOMMAND | (path.empty() ? MF_GRAYED : MF_ENABLED));
    UpdateTitle();
}

void CWinControlMain::OnTopLevelPress(CControl* top)
{
    if (!engine)
        return;
    for (size_t j = 0; j < engine->instruments.size(); ++j)
        if (engine->instruments[j] == top) {
            if ((int)j != lastPressedStrip)
                lastPressedStrip = (int)j;
            return;
        }
}

void CWinControlMain::OnPaintHook(HDC dc, const RECT& client)
{
    static HFONT logo = CreateUiFont("Tahoma", 30, true);
    static HFONT small = CreateUiFont("Tahoma", 12, true);
    static HFONT big = CreateUiFont("Tahoma", 20, true);
    static HFONT hint = CreateUiFont("Tahoma", 15, false);
    const int bar = 72;
    FillColour(dc, 0, 0, client.right, bar, 0x232323);
    FillColour(dc, 0, bar, client.right, bar + 1, 0x505050);
    PaintText(dc, "KOVA", RECT{18, 14, 120, 56}, logo, 0x3cb4ff, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    PaintText(dc, "STUDIO", RECT{102, 14, 260, 56}, logo, 0xd8d8d8, DT_LEFT | DT_VCENTER | DT_SINGLELINE);

    bool playing = engine && engine->playing != 0.0f;
    char text[64];
    int x = 290;
    ReadOut(dc, x, 12, 96, "TRANSPORT", playing ? "PLAY" : "STOP", small, big, playing ? 0x50d070 : 0xb0b0b0);
    x += 110;
    FormatText(text, "%.1f", engine ? (double)engine->tempo : 120.0);
    ReadOut(dc, x, 12, 96, "TEMPO", text, small, big, 0xffc040);
    x += 110;
    ReadOut(dc, x, 12, 96, "POSITION", positionText.c_str(), small, big, 0xffc040);
    x += 110;
    FormatText(text, "%i / %i", engine ? (int)engine->beatsPerBar : 4, engine ? (int)engine->stepsPerBeat : 4);
    ReadOut(dc, x, 12, 80, "BAR / BEAT", text, small, big, 0xd8d8d8);
    x += 94;
    FormatText(text, "%.2f%%", (double)cpuLoad);
    ReadOut(dc, x, 12, 96, "CPU", text, small, big, 0xd8d8d8);

    if (!engine || engine->instruments.empty()) {
        RECT r{0, bar + 1, client.right, client.bottom};
        PaintText(dc, "The console is empty: load an instrument to make a first strip.", r, hint, 0x8a8a8a,
                 DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void CToolWindow::OnPaintHook(HDC dc, const RECT& client)
{
    static HFONT font = CreateUiFont("Tahoma", 18, true);
    PaintText(dc, title, client, font, 0x8a8a8a, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CToolWindow::Show()
{
    ShowWindow(hwnd, SW_SHOW);
    Refresh();
}

void CWinControlPianoRoll::Unbind()
{
    strip = nullptr;
    if (CAudio* audio = GetAudio())
        audio->pianoRollStrip.store(nullptr);
}

void CWinControlTutorial::OnPaintHook(HDC dc, const RECT& client)
{
    static HFONT title = CreateUiFont("Tahoma", 26, true);
    static HFONT body = CreateUiFont("Tahoma", 16, false);
    FillColour(dc, 0, 0, client.right, 64, 0x232323);
    PaintText(dc, "Welcome to KovaStudio", RECT{24, 0, client.right, 64}, title, 0x3cb4ff,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    const char* lines =
        "Space starts and stops playback, Home goes back to the start.\n\n"
        "Load an instrument to make a strip: each strip plays 16 patterns of\n"
        "16 steps and has its own mixer channel with EQ, inserts and sends.\n\n"
        "Open the piano roll from a strip to draw notes and automation.\n\n"
        "Your song is saved when you quit and backed up while you work.";
    PaintText(dc, lines, RECT{24, 84, client.right - 24, client.bottom - 24}, body, 0xd0d0d0, DT_LEFT | DT_WORDBREAK);
}
