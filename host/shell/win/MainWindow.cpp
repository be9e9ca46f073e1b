/*
 * Builds the host's main window and connects it to the audio engine it creates. Most controls are
 * bound straight to engine fields: a control changes its value first, and its static callback then
 * finds the window through GetWinControlMain and does the rest, such as texts, automation
 * recording, plug-in resets or a new layout. The free functions SetTempoControl,
 * SetMasterLevelControl and SetCrossfadeControl take values from elsewhere, limit them and bring
 * the faders in step. Layout places the controls and strips from a computed plan. When strips go,
 * StripRemoved and ClearSong make the tool windows drop them.
 */
#include "host/shell/win/Shell.h"

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/controls/ControlPlatform.h"
#include "host/controls/DisplayCtrls.h"
#include "host/controls/EventCtrl.h"
#include "host/controls/FaderCtrl.h"
#include "host/controls/InfoCtrl.h"
#include "host/controls/KnobCtrl.h"
#include "host/controls/PatternSelCtrl.h"
#include "host/controls/RecorderCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/SwitchFaderCtrl.h"
#include "host/controls/win/Gdi.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/MidiEngine.h"
#include "host/engine/ParamEvent.h"
#include "host/engine/RecordMerge.h"
#include "host/engine/Plugin.h"
#include "host/engine/TextUtil.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/Settings.h"
#include "host/engine/win/TextWin.h"
#include "host/model/Instrument.h"
#include "host/model/Project.h"
#include "host/model/StripPlatform.h"
#include "host/shell/MainLayout.h"
#include "host/shell/MainTimer.h"
#include "host/shell/win/SettingsDialogs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kLogoBitmap = 256;

// A stored value outside the limits comes back as the nearer limit, so a damaged settings entry
// cannot give the engine a meter or timebase it does not support.
int ClampedSetting(const char* section, const char* name, int defaultValue, int low, int high)
{
    int v = SettingsReadInt(section, name, defaultValue);
    return v < low ? low : (v > high ? high : v);
}

// Returns the control with its own type, so a new control can be wrapped and assigned in one
// expression.
template <typename T> T* WithHelp(T* control, int helpId, CInfoCtrl* info)
{
    control->helpId = helpId;
    control->infoPanel = info;
    return control;
}

// The colour a strip and its controls take, with the cached backgrounds made again.
void PaintStripColour(CControl* c, COLORREF from, COLORREF to)
{
    // Only colours equal to the old strip colour are replaced, at each depth; a control with a
    // colour of its own keeps it. The caller must therefore still know the old colour.
    for (CControl* child : c->children) {
        if (child->bgColour == from)
            child->bgColour = to;
        if (auto* sw = dynamic_cast<CSwitchCtrl*>(child))
            if (sw->bgColour2 == from)
                sw->bgColour2 = to;
        if (auto* f = dynamic_cast<CFaderCtrl*>(child))
            f->ResetBackground();
        if (auto* k = dynamic_cast<CKnobCtrl*>(child))
            k->ResetBackground();
        PaintStripColour(child, from, to);
    }
}

// Only stores the text, cut to the size of the field. Redrawing is left to the caller, and a null
// control is ignored.
void SetFaderText(CControl* c, const char* text)
{
    if (c)
        CopyText(c->valueText, sizeof(c->valueText), text);
}

} // namespace

CWinControlMain::CWinControlMain(HWND window) : CWinControl(window, 0, 0)
{
    // The engine comes first because the controls below keep pointers to its fields, so it has to
    // exist before them and stay alive as long as they do.
    engine = new CAudio;
    SetAudio(engine);
    engine->beatsPerBar = ClampedSetting("TimeSignatureSettings", "Bar", 4, limits::kBarBeatMin, limits::kBarBeatMax);
    engine->stepsPerBeat =
        ClampedSetting("TimeSignatureSettings", "Beat", 4, limits::kBarBeatMin, limits::kBarBeatMax);
    engine->timebase =
        ClampedSetting("TimeSignatureSettings", "Timebase", 96, limits::kTimebaseMin, limits::kTimebaseMax);
    // The master parameters and the output buffers have to exist before Start.
    engine->CreateMasterParams();
    AllocMasterBuffers();
    engine->Start();

    HWND w = hwnd;
    HDC dc = backDC;
    RECT client{0, 0, 0, 0};
    GetClientRect(w, &client);
    // 10L and not 10, since std::max needs both arguments to have the type of the RECT fields,
    // which is long. It keeps the panel at least 10 wide in a tiny window.
    infoPanel = new CInfoCtrl(w, this, dc, 5, client.bottom - 37, std::max(10L, client.right - 10), 32, 11, 400);
    // Shared outside this window through the control hooks, so the destructor has to take it out
    // again.
    GetControlHooks().mainInfoPanel = infoPanel;
    CInfoCtrl* info = infoPanel;

    playSwitch = WithHelp(new CSwitchCtrl(w, this, dc, 0, 0, 40, 40, &engine->playing, 202, "", 0xffffff), 115, info);
    playSwitch->onChange = &CWinControlMain::OnPlay;
    stopSwitch = WithHelp(new CSwitchCtrl(w, this, dc, 0, 0, 40, 22, nullptr, 203, "", 0xffffff), 116, info);
    stopSwitch->onChange = &CWinControlMain::OnStop;
    automationRecordSwitch = WithHelp(
        new CSwitchCtrl(w, this, dc, 0, -100, 40, 22, &engine->recordAutomation, 348, "", 0xffffff), 118, info);
    // Armed: every parameter gets its recording block now, not at the next tick.
    automationRecordSwitch->onChange = [](CControl*) { ServeAutomationRecording(); };
    loopSwitch = WithHelp(new CSwitchCtrl(w, this, dc, 0, -100, 40, 22, &engine->loopOn, 245, "", 0xffffff), 117, info);
    syncSwitch = WithHelp(new CSwitchCtrl(w, this, dc, 0, 0, 40, 22, &engine->synchroAll, 246, "", 0xffffff), 122, info);
    syncSwitch->onChange = &CWinControlMain::OnRelayoutSwitch;
    timeCode = WithHelp(new CSwitchCtrl(w, this, dc, 0, -100, 105, 22, nullptr, 140, "", 0xffffff), 119, info);
    timeCode->SetFont(22, 700);
    timeCode->offTextColour = 0xffffff;
    positionDisplay = new CSwitchCtrl(w, this, dc, 0, 0, 80, 22, nullptr, 312, "1:01", 0xffffff);
    positionDisplay->SetFont(18, 700);
    positionDisplay->offTextColour = 0xffffff;
    positionDisplay->infoPanel = info;
    songModeSwitch = WithHelp(
        new CSwitchCtrl(w, this, dc, 0, -100, 80, 22, &engine->songMode, 228, "SONG MODE", 0xffffff), 121, info);
    songModeSwitch->offTextColour = 0xc0c0c0;
    loadInstrumentButton =
        WithHelp(new CSwitchCtrl(w, this, dc, 0, 0, 85, 27, nullptr, 296, "", 0xffffff), 110, info);
    loadInstrumentButton->captureOnPress = 0;
    loadInstrumentButton->onChange = &CWinControlMain::OnLoadInstrumentButton;

    tempoFader = WithHelp(new CFaderCtrl(w, this, dc, 0, 0, 200, 31, &engine->tempo, 219, "TEMPO", 1, 0xffffff), 105,
                          info);
    tempoFader->minValue = 10.0f;
    tempoFader->maxValue = 240.0f;
    tempoFader->valueTextColour = 0x808080;
    tempoFader->grooveColour = 0x505050;
    // No detent: one at 0 lies below the fader's range, and its stretch would pull every grabbed
    // tempo down (120 became 110.4 on a press without a move).
    tempoFader->detent = 0;
    tempoFader->entryTitle = "TEMPO";
    tempoFader->onChange = &CWinControlMain::OnTempo;

    scope = WithHelp(new CScopeCtrl(w, this, dc, 0, 0, 110, 80), 124, info);
    // The engine holds the address of a tap inside the scope control, so the control must live as
    // long as the engine uses it. The pointer is set before scopeOn.
    engine->scope = &scope->tap;
    engine->scopeOn = 1.0f;
    recorderPanel = WithHelp(new CRecorderCtrl(w, this, dc, 0, 0, 330, 36), 112, info);
    for (CControl* c : recorderPanel->children)
        c->infoPanel = info;
    if (recorderPanel->fileSwitch)
        recorderPanel->fileSwitch->helpId = 113;
    if (recorderPanel->startSwitch)
        recorderPanel->startSwitch->helpId = 114;

    presetSelector = WithHelp(
        new CPresetSelectorCtrl(w, this, dc, 0, 0, 204, 38, 0x303030, &presets.selected, 311, "Presets"), 104, info);
    presetSelector->minValue = 0.0f;
    // With no presets the range is just 0; ClearSong returns to this state.
    presetSelector->maxValue = 0.0f;
    presets.selector = presetSelector;
    presetSelector->onChange = [](CControl*) {
        if (CWinControlMain* main = GetWinControlMain())
            main->OnPresetSelect();
    };
    presetSelector->onMenu = [](int command, int preset) {
        if (CWinControlMain* main = GetWinControlMain())
            main->OnPresetMenu(command, preset);
    };
    // A static hook, so all preset selectors share it. Without a main window it returns the
    // default trigger, whose fields the selector can still read.
    CPresetSelectorCtrl::readTrigger = [] {
        CPresetSelectorCtrl::Trigger t;
        if (CWinControlMain* main = GetWinControlMain()) {
            t.hasMainWindow = true;
            t.midiChannel = main->presets.midiChannel;
            t.programChange = main->presets.byProgramChange != 0;
            t.note = main->presets.triggerNote;
        }
        return t;
    };
    programsButton = WithHelp(new CSwitchCtrl(w, this, dc, 0, 0, 85, 27, nullptr, 386, "", 0xffffff), 153, info);
    programsButton->captureOnPress = 0;
    programsButton->onChange = &CWinControlMain::OnProgramsButton;

    masterLevelFader = WithHelp(
        new CFaderCtrl(w, this, dc, 0, 0, 200, 27, &engine->masterLevel, 132, "MASTER LEVEL", 1, 0xffffff), 145, info);
    masterLevelFader->minValue = 0.0f;
    masterLevelFader->maxValue = 127.0f;
    masterLevelFader->valueTextColour = 0x808080;
    masterLevelFader->grooveColour = 0x505050;
    masterLevelFader->entryTitle = "MASTER LEVEL";
    masterLevelFader->onChange = &CWinControlMain::OnMasterLevel;
    // The field shows decibels: what is typed there is read as decibels too.
    masterLevelFader->onTextEntry = [](CControl* c, const char* text) {
        float level = 0.0f;
        // Text that cannot be read as decibels leaves the level unchanged. A good entry goes
        // through SetValue, like a move of the fader.
        if (ParseGainDb(text, 0, &level))
            c->SetValue(true, true, level);
    };
    vuLeft = WithHelp(new CVuCtrl(w, this, dc, 0, 0, 100, 9, &engine->vuLeft, 186), 144, info);
    vuRight = WithHelp(new CVuCtrl(w, this, dc, 0, 0, 100, 9, &engine->vuRight, 186), 144, info);
    for (int i = 0; i < 2; ++i) {
        masterInsertSlots[i] = WithHelp(new CSwitchFaderCtrl(w, this, dc, 0, 0, 64, 22, &engine->masterInsertOn[i],
                                                             389, "", 0x808080, nullptr),
                                        146, info);
        masterInsertSlots[i]->tag = i;
        masterInsertSlots[i]->onSpecialClick = &CWinControlMain::OnMasterInsertSlotMenu;
    }
    stripScrollbar = new CScrollbarCtrl(w, this, dc, 0, 95, 18, 200, 0, 2);
    // Drawn and answering, so that strips beyond the rows shown can be reached.
    stripScrollbar->active = 1;
    stripScrollbar->infoPanel = info;
    stripScrollbar->onChange = &CWinControlMain::OnRelayoutSwitch;
    songScroll = new CScrollbarCtrl(w, this, dc, 0, -100, 600, 18, 1, 2);
    // At least 1, so that an empty song still gives the scrollbar a valid range.
    songScroll->SetRange(std::max(1, engine->songLength), 100);
    songScroll->SetVisible(false);
    songScroll->onChange = &CWinControlMain::OnPlayListScroll;
    crossfadeFader = new CFaderCtrl(w, this, dc, 0, -100, 200, 27, &engine->crossfade, 356, "CROSSFADE A-B", 1, 0xffffff);
    crossfadeFader->minValue = 0.0f;
    crossfadeFader->maxValue = 127.0f;
    crossfadeFader->valueTextColour = 0x808080;
    crossfadeFader->grooveColour = 0x505050;
    crossfadeFader->detent = 1;
    // The middle of 0 to 127, where the fader catches so that an even mix of A and B is easy to
    // find.
    crossfadeFader->detentValue = 63.0f;
    crossfadeFader->entryTitle = "CROSSFADE A-B";
    crossfadeFader->onChange = &CWinControlMain::OnCrossfade;
    headphonesKnob = new CKnobCtrl(w, this, dc, 0, -100, 0, 0, &engine->headphonesLevel, 354, "HEADPHONES", 0x484848);
    headphonesKnob->entryTitle = "HEADPHONES";

    // Only these controls become children of the window. The automation, loop, time code, song
    // mode, song scroll, crossfade and headphones controls are created at y -100 and stay out of
    // the list, though other code still uses their pointers.
    for (CControl* c : std::initializer_list<CControl*>{playSwitch, stopSwitch, tempoFader, scope, recorderPanel,
                                                         presetSelector, programsButton, masterLevelFader, vuLeft,
                                                         vuRight, stripScrollbar, loadInstrumentButton, infoPanel,
                                                         syncSwitch, positionDisplay, masterInsertSlots[0],
                                                         masterInsertSlots[1]})
        children.push_back(c);

    // The fader texts show from the first start (the callbacks run before the window is known).
    char text[40];
    FormatText(text, "%.1f", (double)engine->tempo);
    SetFaderText(tempoFader, text);
    FormatGainDb(engine->masterLevel, text, 0);
    SetFaderText(masterLevelFader, text);
    SetFaderText(crossfadeFader, FormatCrossfade(engine->crossfade).c_str());

    // The window starts in pattern mode with automation recording off, whatever the engine held
    // before.
    engine->songMode = 0.0f;
    engine->recordAutomation = 0.0f;
    using namespace master_place;
    // Only the x places are set here. Layout reads relX back and supplies y, because the master
    // section can lie at the top or at the bottom.
    presetSelector->SetPos(kPresetSelector.x, 0);
    playSwitch->SetPos(kPlay.x, 0);
    programsButton->SetPos(kPrograms.x, 0);
    stopSwitch->SetPos(kStop.x, 0);
    syncSwitch->SetPos(kSync.x, 0);
    positionDisplay->SetPos(kPosition.x, 0);
    recorderPanel->SetPos(kRecorder.x, 0);
    tempoFader->SetPos(kTempo.x, 0);
    loadInstrumentButton->SetPos(kLoadInstrument.x, 0);
    for (CControl* c : {(CControl*)automationRecordSwitch, (CControl*)loopSwitch, (CControl*)timeCode,
                        (CControl*)songModeSwitch, (CControl*)crossfadeFader, (CControl*)headphonesKnob})
        c->Move(0, 0);

    logoBitmap = (HBITMAP)LoadImageA(GetInstance(), MAKEINTRESOURCEA(kLogoBitmap), IMAGE_BITMAP, 0, 0,
                                     LR_CREATEDIBSECTION);
    // If the bitmap does not load, no logo DC is made and DrawLogo returns at once.
    if (logoBitmap) {
        BITMAP info{};
        GetObject(logoBitmap, sizeof(info), &info);
        logoWidth = info.bmWidth;
        logoHeight = info.bmHeight;
        logoDC = CreateCompatibleDC(backDC);
        // The DC's former bitmap is kept because the destructor must select it back before the
        // logo can be deleted.
        logoPrevious = SelectObject(logoDC, logoBitmap);
    }
    // The MIDI side has its own setting for the preset trigger, so it is given the starting values
    // here.
    ApplyPresetTrigger();
}

CWinControlMain::~CWinControlMain()
{
    // Cleared only if it is still this window's panel, so a hook that another window has set since
    // then survives.
    if (GetControlHooks().mainInfoPanel == infoPanel)
        GetControlHooks().mainInfoPanel = nullptr;
    if (logoDC) {
        // The order matters: GDI cannot delete a bitmap while it is selected into a DC, so it is
        // released first, then the DC goes and the bitmap last.
        SelectObject(logoDC, logoPrevious);
        DeleteDC(logoDC);
    }
    if (logoBitmap)
        DeleteObject(logoBitmap);
}

void CWinControlMain::AllocMasterBuffers()
{
    if (engine)
        engine->AllocateOutputBus();
}

void CWinControlMain::ApplyPresetTrigger()
{
    SetMidiPresetTrigger(presets.midiChannel, presets.byProgramChange != 0, presets.triggerNote);
}

void CWinControlMain::OnPresetSelect()
{
    // The :: is needed: the member of the same name hides the free function that does the work.
    if (engine)
        ::OnPresetSelect(presets, engine->instruments);
}

// Asks for what the command needs, a channel or a note, and passes it to the free function of the
// same name. A channelChoice of 0 and a null noteText mean that nothing was chosen.
void CWinControlMain::OnPresetMenu(int command, int preset)
{
    if (!engine)
        return;
    int channelChoice = 0;
    const char* noteText = nullptr;
    char text[64] = "";
    if (command == CPresetSelectorCtrl::kMidiChannel) {
        std::vector<ControlMenuItem> items{{1, "OFF", false, false}, {2, "OMNI", false, false}};
        for (int c = 1; c <= 16; ++c) {
            char name[8];
            FormatText(name, "%i", c);
            items.push_back({c + 2, name, false, false});
        }
        // Item ids are the stored channel plus one, and the items start at index 0: a stored 5 is
        // id 6, items[5], which reads "4". A value outside the list checks nothing.
        int current = presets.midiChannel + 1;
        if (current >= 1 && current <= (int)items.size())
            items[(size_t)current - 1].checked = true;
        channelChoice = ControlTrackMenu(hwnd, items);
    } else if (command == CPresetSelectorCtrl::kNoteOn) {
        FormatNoteName(presets.triggerNote, text);
        // The preset name dialog is used here to ask for a note name, with the present note
        // already filled in.
        if (AskPresetName("Midi Note On", text, sizeof(text)))
            noteText = text;
    }
    ::OnPresetMenu(presets, engine->instruments, command, preset, channelChoice, noteText);
    presetSelector->Redraw(true);
}

// Gathers the window's state into MainLayoutInput, lets ComputeMainLayout work out the places and
// applies them to the controls. It has to run after each change to the window size, the number of
// strips, the scroll position or song mode.
void CWinControlMain::Layout()
{
    RECT client;
    GetClientRect(hwnd, &client);
    int W = client.right, H = client.bottom;

    bool song = engine->songMode != 0.0f;
    timeCode->SetVisible(song);
    if (song)
        UpdateTimeCode(engine->songStep);
    // The loop switch belongs to song mode and the sync switch to pattern mode, so one of the two
    // is marked visible at a time.
    loopSwitch->visible = song ? 1 : 0;
    syncSwitch->visible = song ? 0 : 1;
    // In song mode the playlist chooses the patterns: the piano roll's pattern modes and swing hide.
    if (CWinControlPianoRoll* roll = GetWinControlPianoRoll()) {
        if (CPatternSelCtrl* sel = roll->patternSelector) {
            for (CControl* c : {(CControl*)sel->loopSwitch, (CControl*)sel->chainSwitch, (CControl*)sel->randSwitch,
                                (CControl*)sel->swingFader})
                if (c)
                    c->visible = song ? 0 : 1;
            // The piano roll is a window of its own, so its changed switches appear only once it
            // is repainted.
            roll->RedrawAll();
        }
    }
    infoPanel->SetPos(5, H - 37);
    infoPanel->OnSize(std::max(10, W - 10), kInfoPanelHeight);
    originX = originY = 0;

    MainLayoutInput in;
    in.width = W;
    in.height = H;
    in.strips = (int)engine->instruments.size();
    // Goes in as it stands. The layout may return a smaller position, which is written back to the
    // scrollbar further down.
    in.scrollPosition = stripScrollbar->position;
    in.presetOn = SettingsReadInt("Settings", "PresetOn", 0) == 1;
    in.masterDown = SettingsReadInt("Settings", "MasterControlDownPosition", 0) == 1;
    MainLayout l = ComputeMainLayout(in);

    using namespace master_place;
    int my = l.masterY;
    // Each fixed control keeps its x from the constructor; only y follows the place of the master
    // section.
    loadInstrumentButton->SetPos(loadInstrumentButton->relX, my + kLoadInstrument.y);
    recorderPanel->SetPos(recorderPanel->relX, my + kRecorder.y);
    scope->SetPos(l.scopeX, my + kScopeY);
    masterLevelFader->SetPos(l.masterLevelX, my + kMasterLevelY);
    vuLeft->SetPos(l.masterLevelX, my + kVuY);
    vuRight->SetPos(l.vuRightX, my + kVuY);
    tempoFader->SetPos(tempoFader->relX, my + kTempo.y);
    syncSwitch->SetPos(syncSwitch->relX, my + kSync.y);
    stopSwitch->SetPos(stopSwitch->relX, my + kStop.y);
    positionDisplay->SetPos(positionDisplay->relX, my + kPosition.y);
    playSwitch->SetPos(playSwitch->relX, my + kPlay.y);
    presetSelector->SetPos(presetSelector->relX, my + kPresetSelector.y);
    programsButton->SetPos(programsButton->relX, my + kPrograms.y);
    // The PresetOn setting decides between the two: either the preset selector or the Programs
    // button is shown, never both.
    presetSelector->SetVisible(l.presetShown);
    programsButton->SetVisible(!l.presetShown);
    // The cast reaches the two-coordinate SetPos of CControl, which is hidden by the scrollbar's
    // own SetPos for the thumb position.
    static_cast<CControl*>(stripScrollbar)->SetPos(l.scrollX, l.top);
    stripScrollbar->SetRange(l.scrollTotal, l.rows);
    stripScrollbar->Resize(18, std::max(1, l.scrollHeight));
    stripScrollbar->SetVisible(l.rows > 0);
    // Differs when the layout had to limit the position, for example after strips were removed at
    // the end of the list.
    if (stripScrollbar->position != l.scrollPosition)
        stripScrollbar->SetPos((double)l.scrollPosition);
    for (size_t i = 0; i < engine->instruments.size(); ++i) {
        CInstrument* s = engine->instruments[i];
        const StripPlace& p = l.strips[i];
        // The tag is the strip's index in the engine, and its slots carry the same one. Indices
        // shift when strips come or go, so each layout sets them again.
        s->tag = (int)i;
        for (CSwitchFaderCtrl* slot : s->insertSlots)
            if (slot)
                slot->tag = (int)i;
        for (CSwitchFaderCtrl* slot : s->sendSlots)
            if (slot)
                slot->tag = (int)i;
        // Done only on a real change, because it rebuilds cached backgrounds. PaintStripColour
        // needs the old colour, so the strip's own fields are changed after it.
        if (s->backgroundColour != p.colour) {
            PaintStripColour(s, s->backgroundColour, p.colour);
            s->backgroundColour = p.colour;
            s->bgColour = p.colour;
        }
        s->width = l.stripWidth;
        s->height = kStripHeight;
        s->SetPos(0, p.y);
        s->SetVisible(p.shown);
        s->Move(originX, originY);
    }
    for (int i = 0; i < 2; ++i)
        masterInsertSlots[i]->SetPos(l.slotX[i], l.slotY);
    // Uses the finished layout, as the logo may only take room that the strips leave free.
    logoShown = PlaceLogo(l, W, H, logoWidth, logoHeight, &logoX, &logoY);
    UpdateMasterInsertSlots();
}

void CWinControlMain::DrawLogo(HDC dc, const RECT& client)
{
    // The layout keeps the logo off the strips: below them when there is room, else nowhere.
    if (!logoDC || !logoShown)
        return;
    BitBlt(dc, client.left + logoX, client.top + logoY, logoWidth, logoHeight, logoDC, 0, 0, SRCCOPY);
}

// Reads the window's scrollbar, moves the position and writes it back. The position may pass
// either end here, since SetScrollInfo limits it to the range.
void CWinControlMain::OnVScroll(int code, int thumb)
{
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(hwnd, SB_VERT, &si);
    switch (code) {
    case SB_LINEUP: si.nPos -= 1; break;
    case SB_LINEDOWN: si.nPos += 1; break;
    case SB_PAGEUP: si.nPos -= (int)si.nPage; break;
    case SB_PAGEDOWN: si.nPos += (int)si.nPage; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: si.nPos = thumb; break;
    default: break;
    }
    // Only the position is written, so range and page size stay as they were.
    si.fMask = SIF_POS;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    OnSize();
}

// Remembers the index of the strip last pressed. A press on something that is not a strip leaves
// the earlier index in place.
void CWinControlMain::OnTopLevelPress(CControl* top)
{
    if (!engine)
        return;
    for (size_t j = 0; j < engine->instruments.size(); ++j)
        if (engine->instruments[j] == top) {
            lastPressedStrip = (int)j;
            return;
        }
}

void CWinControlMain::UpdateTimeCode(int position)
{
    if (!timeCode || !engine)
        return;
    timeCode->SetCaption(FormatTimeCode(position, engine->beatsPerBar, engine->stepsPerBeat).c_str());
    timeCode->Redraw(true);
}

void CWinControlMain::ShowPatternPosition(const char* text)
{
    // This is called with the same position again and again during playback, so unchanged text
    // returns without a repaint.
    if (positionText == text)
        return;
    positionText = text;
    positionDisplay->SetCaption(text);
    positionDisplay->Redraw(true);
}

// The engine gets a clamped length and the song scrollbar a range of at least 1. Layout follows to
// show the change.
void CWinControlMain::SetPlaylistLength(int steps)
{
    if (engine)
        engine->songLength = ClampStepCount(steps);
    if (songScroll && engine)
        songScroll->SetRange(std::max(1, engine->songLength), 100);
    Layout();
}

void CWinControlMain::CloseAudio()
{
    if (engine)
        engine->CloseDevice();
}

// A loaded plug-in shows its short name, or its effect name if the short one is empty. A slot kept
// for a plug-in that did not load counts as both empty and missing.
void CWinControlMain::UpdateMasterInsertSlots()
{
    for (int i = 0; i < 2; ++i) {
        CSwitchFaderCtrl* slot = masterInsertSlots[i];
        slot->SetVisible(true);
        CPlugin* p = engine->masterInserts[i];
        if (p && p->loaded.load()) {
            slot->SetCaption(p->shortName[0] ? p->shortName : p->effectName);
            slot->empty = 0;
            slot->missing = 0;
        } else {
            // A plug-in the song named that did not load shows its file name, dimmed.
            char name[260] = "";
            slot->empty = 1;
            slot->missing = IsKeptProjectSlot(p) ? 1 : 0;
            if (slot->missing)
                GetFileTitleNoExt(p->path, name);
            slot->SetCaption(name);
        }
        slot->Redraw(true);
    }
}

void CWinControlMain::OnMasterInsertSlotMenu(CControl* slot)
{
    CWinControlMain* main = GetWinControlMain();
    if (!main || !slot)
        return;
    int i = slot == main->masterInsertSlots[0] ? 0 : (slot == main->masterInsertSlots[1] ? 1 : -1);
    if (i < 0)
        return;
    CPlugin* p = main->engine->masterInserts[i];
    if (!p)
        return;
    // The menu can load or unload the plug-in, so its state is read again below, and a slot left
    // without one is switched off.
    p->ShowSlotMenu(Shell().mainWindow, false, nullptr, i);
    if (!p->loaded.load())
        main->engine->masterInsertOn[i] = 0.0f;
    ForgetUnusedKeptSlots();
    main->UpdateMasterInsertSlots();
}

// Shared by the sync switch and the strip scrollbar, since a change to either needs a new layout.
void CWinControlMain::OnRelayoutSwitch(CControl*)
{
    if (CWinControlMain* main = GetWinControlMain())
        main->OnSize();
}

void CWinControlMain::OnPlayListScroll(CControl*)
{
    CWinControlMain* main = GetWinControlMain();
    // Scrolling moves the time code only while stopped; during playback it goes on showing the
    // song's position.
    if (main && main->engine->playing == 0.0f)
        main->UpdateTimeCode(main->songScroll->position);
}

// ---------------------------------------------------------------- transport and master

void CWinControlMain::OnPlay(CControl*)
{
    CWinControlMain* main = GetWinControlMain();
    CAudio* audio = main ? main->engine : nullptr;
    if (!audio)
        return;
    audio->FlagPluginsForReset();
    if (audio->playing == 0.0f) {
        TransportStopped(*audio);
        for (CInstrument* s : audio->instruments)
            if (s->patternSelector && s->visible)
                reinterpret_cast<CControl*>(s->patternSelector)->Redraw(true);
        main->loadInstrumentButton->SetVisible(true);
        main->loadInstrumentButton->Redraw(true);
        main->playSwitch->Redraw(true);
    } else {
        TransportStarted(*audio, GetPlayPositionSteps());
        main->RedrawAll();
    }
    // Outside the hold-off: the piano roll's event editor shows the lists as they are now.
    if (CWinControlPianoRoll* roll = GetWinControlPianoRoll())
        if (roll->eventEditor)
            roll->eventEditor->ListsChanged();
}

// Rewinds without changing whether the transport runs. OnPlay is called first with playing at 0,
// for a proper stop, and then with the former state: a running song starts again from the
// beginning, and a stopped one stays stopped.
void CWinControlMain::OnStop(CControl*)
{
    CWinControlMain* main = GetWinControlMain();
    CAudio* audio = main ? main->engine : nullptr;
    if (!audio)
        return;
    float state = audio->playing;
    audio->playing = 0.0f;
    TransportRewind(*audio);
    OnPlay(nullptr);
    // Placed between the two calls, while the transport is stopped and songStep still holds the
    // position set by the rewind.
    main->UpdateTimeCode(audio->songStep);
    audio->playing = state;
    OnPlay(nullptr);
    main->ShowPatternPosition("1:01");
}

void CWinControlMain::OnTempo(CControl* fader)
{
    CWinControlMain* main = GetWinControlMain();
    if (!main || !fader)
        return;
    char text[40];
    FormatText(text, "%.1f", (double)main->engine->tempo);
    SetFaderText(fader, text);
    // Master parameter 0 is the tempo and 1 is the master level, which OnMasterLevel records in
    // the same way.
    main->engine->RecordMasterParamEvent(0, main->engine->tempo);
    main->engine->FlagPluginsForReset();
}

void CWinControlMain::OnMasterLevel(CControl* fader)
{
    CWinControlMain* main = GetWinControlMain();
    if (!main || !fader)
        return;
    char text[40];
    FormatGainDb(main->engine->masterLevel, text, 0);
    SetFaderText(fader, text);
    main->engine->RecordMasterParamEvent(1, main->engine->masterLevel);
}

// Passes the fader's own value through SetCrossfadeControl, so a drag and an outside change share
// the same limits and text.
void CWinControlMain::OnCrossfade(CControl*)
{
    if (CWinControlMain* main = GetWinControlMain())
        SetCrossfadeControl(main->engine->crossfade);
}

// Works without a main window too: the engine from GetAudio then takes the tempo and the fader is
// skipped. Unlike OnTempo, it does not record an automation event itself.
void SetTempoControl(float bpm)
{
    CWinControlMain* main = GetWinControlMain();
    CAudio* audio = main ? main->engine : GetAudio();
    if (!audio)
        return;
    audio->tempo = TempoForControl(bpm, audio->tempo);
    if (main) {
        main->tempoFader->Update(false, true);
        char text[40];
        FormatText(text, "%.1f", (double)audio->tempo);
        SetFaderText(main->tempoFader, text);
        main->tempoFader->Redraw(true);
    }
    audio->FlagPluginsForReset();
}

// Needs the main window, as the engine is reached through it. Like SetTempoControl, it updates the
// fader without recording the change itself.
void SetMasterLevelControl(float level)
{
    CWinControlMain* main = GetWinControlMain();
    if (!main)
        return;
    CAudio* audio = main->engine;
    audio->masterLevel = MasterLevelForControl(level, audio->masterLevel);
    main->masterLevelFader->Update(false, true);
    char text[40];
    FormatGainDb(audio->masterLevel, text, 0);
    SetFaderText(main->masterLevelFader, text);
    main->masterLevelFader->Redraw(true);
}

void SetCrossfadeControl(float value)
{
    CWinControlMain* main = GetWinControlMain();
    if (!main)
        return;
    // NaN and infinity leave the crossfade as it is, and other values are limited: 200 becomes 127
    // and -5 becomes 0. The text is written either way.
    if (std::isfinite(value))
        main->engine->crossfade = std::min(127.0f, std::max(0.0f, value));
    SetFaderText(main->crossfadeFader, FormatCrossfade(main->engine->crossfade).c_str());
}

// ---------------------------------------------------------------- song and strips

void CWinControlMain::ClearSong(bool unloadEffects)
{
    CAudio* audio = engine;
    presets.count = 0;
    // -1 stands for no preset, as 0 would already name the first one.
    presets.selected = -1.0f;
    presets.previous = -1.0f;
    presetSelector->maxValue = 0.0f;
    if (CWinControlBall* ball = GetWinControlBall())
        ShowWindow(ball->hwnd, SW_HIDE);
    // Hides an editor if the plug-in has one; null slots are accepted, since inserts and effects
    // may be empty.
    auto hideEditor = [](CPlugin* p) {
        if (p && p->editorWindow)
            ShowWindow((HWND)p->editorWindow, SW_HIDE);
    };
    for (CInstrument* s : audio->instruments) {
        hideEditor(s->plugin);
        hideEditor(s->inserts[0]);
        hideEditor(s->inserts[1]);
    }
    for (CPlugin* p : audio->masterInserts)
        hideEditor(p);
    for (CPlugin* p : audio->sendEffects)
        hideEditor(p);
    // The automation of the master inserts and the send effects is cleared once the
    // render has let go of it.
    ClearSongEngine(*audio, unloadEffects, [](CInstrument* s) {
        if (CWinControlMain* main = GetWinControlMain())
            main->StripRemoved(s);
    });
    char text[40];
    FormatGainDb(audio->masterLevel, text, 0);
    SetFaderText(masterLevelFader, text);
    // Strips held controls of their own, so pointers kept for input handling could now point to
    // deleted ones.
    ForgetControls();
    lastPressedStrip = -1;
    if (CWinControlPianoRoll* roll = GetWinControlPianoRoll()) {
        roll->Unbind();
        roll->ForgetControls();
    }
    OnSize();
}

// Starts an empty, unnamed project. It passes false for unloadEffects, and clearing the path also
// greys Save.
void CWinControlMain::ResetAll()
{
    SetProjectPath("");
    ClearSong(false);
    if (CWinControlPianoRoll* roll = GetWinControlPianoRoll())
        ShowWindow(roll->hwnd, SW_HIDE);
    if (CWinControlBall* ball = GetWinControlBall())
        ShowWindow(ball->hwnd, SW_HIDE);
    if (CWinControlArpeggiator* arp = GetWinControlArpeggiator())
        ShowWindow(arp->hwnd, SW_HIDE);
    OnSize();
    InvalidateRect(hwnd, nullptr, TRUE);
    engine->songMode = 0.0f;
}

CInstrument* CWinControlMain::GetCurrentInstrument()
{
    return engine ? CurrentInstrument(*engine, GetCurrentInstrumentOverride()) : nullptr;
}

// A messageId of 0 or more takes the place of the lines; with a negative one the lines are shown,
// and a null entry becomes an empty line.
void CWinControlMain::ShowInfo(const std::vector<const char*>& lines, int columnWidth, int messageId)
{
    CWinControlMain* main = GetWinControlMain();
    if (!main)
        return;
    main->infoPanel->Clear(columnWidth);
    if (messageId >= 0)
        main->infoPanel->AddStringId(messageId);
    else
        for (const char* line : lines)
            main->infoPanel->AddLine(line ? line : "");
    main->infoPanel->Redraw(true);
}

void CWinControlMain::UpdateTitle()
{
    std::string title = projectPath.empty() ? "KovaStudio" : "KovaStudio - " + projectPath;
    SetWindowTextA(hwnd, title.c_str());
}

void CWinControlMain::SetProjectPath(const std::string& path)
{
    projectPath = path;
    // Save needs a file to write to, so it is enabled only while the project has a path.
    EnableMenuItem(Shell().mainMenu, cmd::kSave, MF_BYCOMMAND | (path.empty() ? MF_GRAYED : MF_ENABLED));
    UpdateTitle();
}

// Removes each reference to the strip from this window and the tool windows. The strip must still
// be alive during the call, because its arpeggiatorWindowOn is read.
void CWinControlMain::StripRemoved(CInstrument* strip)
{
    // Takes only the pointer out of the list; the strip itself is not deleted here.
    children.erase(std::remove(children.begin(), children.end(), (CControl*)strip), children.end());
    ForgetControls();
    // The index is dropped, because the strips after the removed one move down and it could name a
    // wrong one.
    lastPressedStrip = -1;
    if (CWinControlPianoRoll* roll = GetWinControlPianoRoll())
        if (roll->strip == strip) {
            roll->Unbind();
            roll->ForgetControls();
            ShowWindow(roll->hwnd, SW_HIDE);
        }
    if (CWinControlArpeggiator* arp = GetWinControlArpeggiator())
        if (strip->arpeggiatorWindowOn != 0.0f || arp->strip == strip) {
            ShowWindow(arp->hwnd, SW_HIDE);
            arp->LetGo();
        }
    if (CWinControlBall* ball = GetWinControlBall())
        if (ball->strip == strip)
            ball->LetGo();
}

// Brings names up to date after a plug-in or program change. With null only the title of the piano
// roll is renewed; otherwise the strip that owns the plug-in is updated first.
void UpdateToolWindowTitles(CPlugin* changed)
{
    CAudio* audio = GetAudio();
    bool stripPlugin = false;
    if (changed && audio)
        for (CInstrument* s : audio->instruments)
            if (s->plugin == changed) {
                stripPlugin = true;
                s->UpdateTitleButton();
                // Done for the owning strip even when the piano roll shows another one; the part
                // below covers only the piano roll's strip.
                s->UpdatePluginWindowTitle();
                // The strip's program selector names the program now chosen.
                if (s->programSelector && std::strcmp(s->programSelector->text, changed->programName) != 0) {
                    CopyText(s->programSelector->text, changed->programName);
                    s->programSelector->Redraw(true);
                }
            }
    // An insert, send or master insert: its frame names the plug-in.
    if (changed && !stripPlugin)
        SetEditorFrameTitle(changed, changed->effectName);
    CWinControlPianoRoll* roll = GetWinControlPianoRoll();
    if (!roll || !roll->strip)
        return;
    CInstrument* s = roll->strip;
    s->UpdatePluginWindowTitle();
    // Puts together the strip title, the program name if the plug-in is loaded, and the pattern
    // file path after three spaces.
    std::string title = s->title;
    if (s->plugin && s->plugin->loaded.load())
        title += std::string(" - ") + s->plugin->programName;
    title += "   ";
    title += roll->patternFilePath;
    SetWindowTextA(roll->hwnd, title.c_str());
    SetWindowIcon(roll->hwnd, s);
}

void ShowMenuPopup(HWND owner, int menuId, int checkedCommand)
{
    HMENU menu = LoadMenuA(Shell().instance, MAKEINTRESOURCEA(menuId));
    if (!menu)
        return;
    // Windows shows a submenu as a popup, not a menu bar, so the resource holds the entries in its
    // first submenu. It belongs to menu and is freed with it.
    HMENU popup = GetSubMenu(menu, 0);
    if (popup) {
        // A negative checkedCommand means that no entry gets a check mark.
        if (checkedCommand >= 0)
            CheckMenuItem(popup, (UINT)checkedCommand, MF_BYCOMMAND | MF_CHECKED);
        int command = UiTrackPopupMenuAtCursor(popup, TPM_RIGHTBUTTON, owner);
        if (command > 0)
            PostMessageA(owner, WM_COMMAND, (WPARAM)command, 0);
    }
    DestroyMenu(menu);
}

void SetWindowIcon(HWND window, CInstrument* strip)
{
    if (!window || !strip)
        return;
    // The strips share the program's small icon until they carry their own.
    HICON icon = LoadIconA(Shell().instance, MAKEINTRESOURCEA(kIdSmallIcon));
    if (icon)
        SendMessageA(window, WM_SETICON, ICON_SMALL, (LPARAM)icon);
}

// ---------------------------------------------------------------- tool windows

void CToolWindow::OnPaintHook(HDC dc, const RECT& client)
{
    // Created at the first paint and then shared by all tool windows, as making a font at each
    // repaint would use up GDI handles.
    static HFONT font = CreateUiFont("Tahoma", 18, true);
    gdi::Text(dc, title, client, font, 0x8a8a8a, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CToolWindow::Show()
{
    ShowWindow(hwnd, SW_SHOW);
    Refresh();
}
