// The piano-roll window: one strip's patterns in the note editor, with its scroll bars, zooms,
// splitter, info panel and MIDI menu.
#include "host/shell/win/Shell.h"

#include "common/DrumProtocol.h"
#include "host/controls/DisplayCtrls.h"
#include "host/controls/EventCtrl.h"
#include "host/controls/InfoCtrl.h"
#include "host/controls/PatternSelCtrl.h"
#include "host/controls/PianoRollCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/win/Gdi.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/engine/win/Settings.h"
#include "host/engine/win/TextWin.h"
#include "host/model/Instrument.h"
#include "host/shell/PianoRollLayout.h"

#include <algorithm>
#include <cstdio>

namespace {

// The settings section for both zooms and the splitter; Open also passes it when it restores the
// window's placement.
const char* kSection = "Windows";

// The control callbacks carry no window argument, so they find the window through this call. It
// can give null, and every caller tests for that before touching a member.
CWinControlPianoRoll* Roll()
{
    return GetWinControlPianoRoll();
}

void Place(CControl* c, const PianoRollRect& r)
{
    // A width or height of zero or less from the layout becomes one pixel, so a rectangle with w =
    // -20 still gives the control a size of 1.
    c->SetPos(r.x, r.y);
    c->Resize(std::max(r.w, 1), std::max(r.h, 1));
}

} // namespace

// Builds the child controls in dependency order: the info panel first, because later controls are
// handed its pointer, and the note editor before the event editor, which copies its zoom. Most
// coordinates given here are provisional, since Layout at the end places the controls and
// therefore needs all of them to exist.
CWinControlPianoRoll::CWinControlPianoRoll(HWND window) : CWinControl(window, 0, 0)
{
    HWND w = hwnd;
    HDC dc = backDC;
    infoPanel = new CInfoCtrl(w, this, dc, 600, 5, 80, 100, 11, 400);
    children.push_back(infoPanel);
    patternSelector = new CPatternSelCtrl(w, this, dc, 5, 5, 1000, 40, 266, 0x303030, infoPanel, 0);
    patternSelector->onPatternChange = &CWinControlPianoRoll::OnPatternSelect;
    patternSelector->onHelp = &CWinControlPianoRoll::ShowInfo;
    // Stays hidden until Open has a strip to attach to it.
    patternSelector->SetVisible(false);
    children.push_back(patternSelector);

    noteEditor = new CPianoRollCtrlEx(w, this, dc, 10, 50, 400, 300);
    // Clamping keeps an out-of-range stored zoom from reaching the layout. The key strings must
    // stay identical to those OnTimeZoom and OnKeyZoom write, or the saved zooms are no longer
    // found.
    noteEditor->editor.pps = ClampTimeZoom(SettingsReadInt(kSection, "PianoRoolZoomTime", 24));
    noteEditor->editor.ppk = ClampKeyZoom(SettingsReadInt(kSection, "PianoRoolZoomKey", 12));
    noteEditor->onPatternLength = &CWinControlPianoRoll::OnPatternLengthChanged;
    noteEditor->onScrollRequest = &CWinControlPianoRoll::OnEditorScrollRequest;
    noteEditor->onInfo = &CWinControlPianoRoll::ShowInfo;
    noteEditor->onPress = &CWinControlPianoRoll::SetFocusControl;
    noteEditor->onMidiChannelChanged = [] {
        if (CWinControlPianoRoll* roll = Roll())
            roll->UpdateMidiMenu();
    };
    // Gives the note editor a pattern to hold while no strip is bound; Unbind returns to the same
    // object.
    placeholder = new CPattern;
    noteEditor->SetPattern(placeholder);
    children.push_back(noteEditor);

    timeScrollbar = new CScrollbarCtrl(w, this, dc, 10, 450, 600, 18, 1, 2);
    timeScrollbar->SetRange(100, 40);
    timeScrollbar->onChange = &CWinControlPianoRoll::OnTimeScroll;
    timeScrollbar->active = 1;
    children.push_back(timeScrollbar);
    timeZoom = new CZoomCtrl(w, this, dc, 500, 450, 40, 18, false);
    timeZoom->onZoom = &CWinControlPianoRoll::OnTimeZoom;
    children.push_back(timeZoom);
    keyScrollbar = new CScrollbarCtrl(w, this, dc, 10, 450, 18, 200, 0, 2);
    keyScrollbar->SetRange(100, 40);
    keyScrollbar->SetPos(75);
    keyScrollbar->onChange = &CWinControlPianoRoll::OnKeyScroll;
    keyScrollbar->active = 1;
    // Matches the bar position set above, so editor and bar start on the same row.
    noteEditor->editor.firstKeyRow = 75;
    children.push_back(keyScrollbar);
    keyZoom = new CZoomCtrl(w, this, dc, 500, 450, 18, 40, true);
    keyZoom->onZoom = &CWinControlPianoRoll::OnKeyZoom;
    children.push_back(keyZoom);

    eventEditor = new CEventCtrl(w, this, dc, 5, 40, 400, 300);
    eventEditor->patternMode = 1;
    eventEditor->leftMargin = 54; // its steps line up under the note editor's
    // Both editors must use the same step width or their columns drift apart; Layout and
    // OnTimeZoom copy it again.
    eventEditor->pixelsPerStep = noteEditor->editor.pps;
    eventEditor->onScrollRequest = &CWinControlPianoRoll::OnEditorScrollRequest;
    eventEditor->onInfo = &CWinControlPianoRoll::ShowInfo;
    eventEditor->onPress = &CWinControlPianoRoll::SetFocusControl;
    for (CControl* child : eventEditor->children)
        child->infoPanel = infoPanel;
    children.push_back(eventEditor);

    // The stored height is used as read; ClampSplit brings it into range when the update hook
    // runs.
    splitter = new CSplitCtrl(w, this, dc, 0, SettingsReadInt(kSection, "PianoRoolSplit", 350), 400, 5);
    splitter->helpId = 133;
    splitter->infoPanel = infoPanel;
    splitter->onDrag = &CWinControlPianoRoll::OnSplit;
    children.push_back(splitter);

    // Menu 205 without its fifth and sixth popups (trials and the pattern detector).
    if (HMENU menu = GetMenu(hwnd)) {
        // Positions count from 0, and the higher one goes first: removing 4 first would shift the
        // sixth popup down to 4. With seven popups the count goes from 7 to 6 to 5.
        if (GetMenuItemCount(menu) > 5)
            RemoveMenu(menu, 5, MF_BYPOSITION);
        if (GetMenuItemCount(menu) > 4)
            RemoveMenu(menu, 4, MF_BYPOSITION);
        // Windows does not repaint a changed menu bar by itself.
        DrawMenuBar(hwnd);
    }
    Layout();
    noteEditorFocus = true;
}

// Drops the strip from the window, both editors, the pattern selector and the audio object. The
// window is neither closed nor hidden here, and Tick does nothing but menu updates until a strip
// is bound again.
void CWinControlPianoRoll::Unbind()
{
    strip = nullptr;
    // No valid pattern index equals -1, so FollowSelectedPattern cannot mistake a later selection
    // for one already shown.
    shownPattern = -1;
    if (noteEditor) {
        noteEditor->SetStrip(nullptr);
        noteEditor->SetPattern(placeholder);
    }
    if (patternSelector) {
        // Its mode switches and swing point into the strip.
        patternSelector->Attach(nullptr, false);
        patternSelector->SetVisible(false);
    }
    // The event editor points into the strip's lists: it lets go too.
    if (eventEditor)
        eventEditor->SetInstrument(nullptr);
    if (CAudio* audio = GetAudio())
        audio->pianoRollStrip.store(nullptr);
}

// Binds the strip before trying to show it. If the strip has no plugin, Open returns early, yet
// the strip stays bound here and in the audio object.
void CWinControlPianoRoll::OpenOn(CInstrument* s)
{
    strip = s;
    noteEditor->SetStrip(s);
    if (CAudio* audio = GetAudio())
        audio->pianoRollStrip.store(s);
    Open();
}

// Loads the bound strip into every control and shows the window. NewPattern calls it again to
// reload a window that may already be open, so it has to work in both states.
void CWinControlPianoRoll::Open()
{
    if (!strip || !strip->plugin)
        return;
    infoPanel->Clear(-1);
    UpdateMidiMenu();
    // Patterns are numbered 0 to 15. Any other selection falls back to 0 before it is used to
    // fetch a pattern.
    if (strip->selectedPattern < 0 || strip->selectedPattern > 15)
        strip->selectedPattern = 0;
    noteEditor->SetStrip(strip);
    noteEditor->SetPattern(strip->PatternAt(strip->selectedPattern));
    patternSelector->SetVisible(true);
    patternSelector->Attach(strip, false);
    char title[1024];
    // A long title or path is cut to fit the buffer, at most 1023 characters and the terminator.
    std::snprintf(title, sizeof title, "%s - %s   %s", strip->title, strip->plugin->programName, patternFilePath);
    SetWindowTextA(hwnd, title);
    eventEditor->SetInstrument(strip);
    // Records what the editors now hold, so the next tick does not load the same pattern again.
    shownPattern = strip->selectedPattern;
    // Must be read before ShowWindow, after which the window would count as visible. The saved
    // placement is restored just when the window was hidden, so reloading an open window leaves it
    // where the user put it.
    bool wasShown = IsWindowVisible(hwnd) != FALSE;
    ShowWindow(hwnd, SW_SHOW);
    if (!wasShown) {
        RECT r;
        RestoreWindowPlacement(&r, hwnd, "PianoRoll", kSection);
    }
    GetHostShell()->UpdateToolWindowTitles(strip->plugin);
    Refresh();
}

void CWinControlPianoRoll::NewPattern()
{
    if (!strip)
        return;
    {
        // The hold-off object ends with this block, so it covers the reset itself and is gone
        // before the editors reload.
        CRenderHoldOff hold(GetAudio());
        strip->ResetPatterns();
    }
    strip->stepNumber = 64;
    // History and selection go before Open loads the reset patterns, so neither carries over to
    // them.
    noteEditor->ClearHistory();
    eventEditor->ResetSelection();
    Open();
    RedrawAll();
}

void CWinControlPianoRoll::UpdateMidiMenu()
{
    HMENU menu = GetMenu(hwnd);
    if (!strip || !strip->plugin || !menu)
        return;
    // Grayed while there is no pattern file path.
    EnableMenuItem(menu, 32935, MF_BYCOMMAND | (patternFilePath[0] ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(menu, 32936, MF_BYCOMMAND | MF_ENABLED);
    // The id is passed twice, once to find the item and once as its new id, so the text changes
    // while the command stays the same.
    for (const auto& item : PianoRollMidiMenuTexts(*strip))
        ModifyMenuA(menu, (UINT)item.first, MF_BYCOMMAND | MF_STRING, (UINT_PTR)item.first, item.second.c_str());
}

// Turns the client size, splitter height, step limit and zooms into rectangles and scroll ranges,
// then copies the settled bar positions into both editors. The bars are the source for the scroll
// position, so their ranges and positions must be set before the editors read them.
void CWinControlPianoRoll::Layout()
{
    RECT client;
    GetClientRect(hwnd, &client);
    int cw = client.right, ch = client.bottom;
    // A minimized window has an empty client area; returning keeps the last usable geometry.
    if (cw <= 0 || ch <= 0)
        return;
    width = cw;
    height = ch;
    CNoteEditor& e = noteEditor->editor;
    int32_t limit = strip ? strip->stepNumber : 0;
    // Tick compares this with the strip's limit to notice a change made elsewhere.
    shownStepLimit = limit;
    PianoRollPlaces p = LayoutPianoRoll(cw, ch, splitter->relY, limit, e.pps, e.ppk);
    infoPanel->Clear(-1);
    Place(infoPanel, p.info);
    splitter->Resize(p.splitter.w, 5);
    Place(timeScrollbar, p.timeBar);
    timeScrollbar->SetRange(p.timeRange, p.timeVisible);
    // Setting the bar to its own position again holds it to the new range, which may have become
    // shorter.
    timeScrollbar->SetPos(timeScrollbar->position);
    Place(timeZoom, p.timeZoom);
    Place(noteEditor, p.notes);
    Place(eventEditor, p.events);
    Place(keyScrollbar, p.keyBar);
    keyScrollbar->SetRange(p.keyRange, p.keyVisible);
    keyScrollbar->SetPos(p.keyPosition);
    Place(keyZoom, p.keyZoom);
    e.firstStep = timeScrollbar->position;
    e.firstKeyRow = keyScrollbar->position;
    noteEditor->SyncGeometry();
    eventEditor->firstStep = timeScrollbar->position;
    eventEditor->pixelsPerStep = e.pps;
}

// Writes the setting only when the height really had to change, so ordinary updates store nothing.
void CWinControlPianoRoll::ClampSplit()
{
    int y = ClampSplitY(splitter->relY, height, originY);
    if (y != splitter->relY) {
        splitter->SetPos(splitter->relX, y);
        SettingsWriteInt(kSection, "PianoRoolSplit", y);
    }
}

void CWinControlPianoRoll::OnUpdateHook()
{
    // Layout refreshes the window height that ClampSplit measures against, so it has to run first.
    Layout();
    ClampSplit();
}

void CWinControlPianoRoll::OnPaintHook(HDC, const RECT&)
{
    infoPanel->Clear(-1);
}

void CWinControlPianoRoll::OnMouseWheelHook(int x, int y, unsigned wheel)
{
    // The wheel scrolls the keys wherever in the window this hook receives it.
    keyScrollbar->OnMouseWheel(x, y, (int)wheel);
}

// Commands with no meaning for events, such as the quantize ones and swing, fall through to the
// default and do nothing. EditCommand is the counterpart for notes and ignores Smooth and the two
// event deletions in the same way.
void CWinControlPianoRoll::EventCommand(EditOp op)
{
    CEventCtrl* ev = eventEditor;
    switch (op) {
    case EditOp::Undo: ev->Undo(); break;
    case EditOp::Redo: ev->Redo(); break;
    case EditOp::Cut: ev->Cut(); break;
    case EditOp::Copy: ev->Copy(); break;
    case EditOp::Paste: ev->Paste(); break;
    case EditOp::Delete: ev->DeleteSelection(); break;
    case EditOp::SelectAll: ev->SelectAll(); break;
    case EditOp::Smooth: ev->Smooth(); break;
    case EditOp::DeleteParameterEvents: ev->DeleteParameterEvents(); break;
    case EditOp::DeleteAllEvents: ev->DeleteAllParameterEvents(); break;
    default: break;
    }
}

void CWinControlPianoRoll::EditCommand(EditOp op)
{
    CNoteEditor& e = noteEditor->editor;
    switch (op) {
    case EditOp::Undo: e.Undo(); break;
    case EditOp::Redo: e.Redo(); break;
    case EditOp::Cut: e.Cut(); break;
    case EditOp::Copy: e.Copy(); break;
    case EditOp::Paste: e.Paste(); break;
    case EditOp::Delete: e.DeleteSelection(); break;
    case EditOp::SelectAll: e.SelectAll(); break;
    case EditOp::QuantizeStart: e.QuantizeStartTimes(); break;
    case EditOp::QuantizeLength: e.QuantizeDurations(); break;
    case EditOp::Swing: e.ApplySwing(); break;
    default: break;
    }
}

// The null test matters: with no strip bound, a null argument would otherwise compare equal.
bool CWinControlPianoRoll::Shows(const CInstrument* s) const
{
    return s && strip == s && IsWindowVisible(hwnd);
}

// Brings both editors to the strip's selected pattern, and is cheap to call on every tick because
// it returns when nothing differs.
void CWinControlPianoRoll::FollowSelectedPattern()
{
    if (!strip || strip->selectedPattern < 0 || strip->selectedPattern > 15)
        return;
    CPattern* selected = strip->PatternAt(strip->selectedPattern);
    // Both pointer and index are compared. Replaced patterns can give a new pointer under the same
    // index, and either difference alone calls for a reload.
    if (!selected || (selected == noteEditor->editor.pattern && shownPattern == strip->selectedPattern))
        return;
    // Under a drag in either editor both stay where the drag began; a later tick follows.
    if (noteEditor->editor.GestureActive() || eventEditor->GestureActive())
        return;
    noteEditor->SetPattern(selected);
    // Updated only once the pattern is loaded; the early return during a drag leaves the old
    // value, which is how a later tick knows there is work left.
    shownPattern = strip->selectedPattern;
    eventEditor->RefreshTrack();
    eventEditor->Repaint(true);
}

void CWinControlPianoRoll::PatternCellsChanged(bool selectedChanged)
{
    if (!strip || strip->selectedPattern < 0 || strip->selectedPattern > 15)
        return;
    if (patternSelector->visible) {
        // The selected cell keeps its highlight; the playing one follows the blink.
        patternSelector->DrawPatternCell(strip->shownSelectedPattern, true, false);
        patternSelector->DrawPatternCell(strip->selectedPattern, true, true);
        patternSelector->DrawPatternCell(strip->playingPattern, true, false);
        // If the playing pattern has not moved, its cell was drawn just above and needs no second
        // pass.
        if (strip->shownPlayingPattern != strip->playingPattern)
            patternSelector->DrawPatternCell(strip->shownPlayingPattern, true, false);
    }
    if (selectedChanged)
        FollowSelectedPattern();
}

// Runs the periodic work: menu texts, a pending pattern change, a changed step limit, then the
// play position. The menu is updated even while the window is hidden; the rest waits until it is
// visible.
void CWinControlPianoRoll::Tick(CAudio* audio, bool midiMenuChanged)
{
    if (midiMenuChanged)
        UpdateMidiMenu();
    if (!strip || !IsWindowVisible(hwnd))
        return;
    // A selection the last ticks could not follow (a drag ran, the patterns were replaced).
    FollowSelectedPattern();
    if (shownStepLimit != strip->stepNumber)
        StepLimitRaised();
    // While the user drags the time bar, neither auto-scroll nor the play line may move the view
    // under the mouse.
    if (!timeScrollbar->dragging) {
        bool playing = audio && audio->playing != 0.0f;
        // The step is -1 when playback is stopped or a pattern other than the selected one is
        // playing, so no position is passed on for a pattern that is not on show.
        int32_t step = playing && strip->selectedPattern == strip->playingPattern ? strip->currentStep.load() : -1;
        // With the bar at 16 and 32 units visible, step 48 leaves the view alone, while 49 asks
        // the bar to go to 49. When a loop returns to step 3, which is before 16, the view goes
        // back to 3.
        if (playing && audio->autoScroll != 0.0f && step >= 0 &&
            (step < timeScrollbar->position || step > timeScrollbar->position + timeScrollbar->visibleUnits)) {
            timeScrollbar->SetPos(step);
            timeScrollbar->Redraw(true);
            // Called by hand to pass the new bar position on to both editors.
            OnTimeScroll(timeScrollbar);
        }
        // Taken after any auto-scroll above, so the later comparison detects just the scrolling
        // SetPlayStep does itself.
        int32_t before = noteEditor->editor.firstStep;
        noteEditor->SetPlayStep(step);
        eventEditor->SetPlayPosition(step, true);
        // The note editor scrolled itself to the play line: the time bar and the events follow.
        if (noteEditor->editor.firstStep != before) {
            timeScrollbar->SetPos(noteEditor->editor.firstStep);
            timeScrollbar->Redraw(true);
            eventEditor->firstStep = noteEditor->editor.firstStep;
            eventEditor->Repaint(true);
        }
    }
    // Reading and clearing in one operation means a request that arrives during the repaint is
    // kept for the next tick. This sits outside the drag test, so events still refresh while the
    // bar is held.
    if (audio && audio->eventEditorRedraw.exchange(0))
        eventEditor->Repaint(true);
}

// Runs whenever the limit differs from the one last laid out, so also after it was lowered, as
// NewPattern can do.
void CWinControlPianoRoll::StepLimitRaised()
{
    Refresh();
}

// ---- callbacks

void CWinControlPianoRoll::OnPatternSelect(CInstrument* s)
{
    CWinControlPianoRoll* roll = Roll();
    if (!roll || !s || s->selectedPattern < 0 || s->selectedPattern > 15)
        return;
    roll->noteEditor->SetPattern(s->PatternAt(s->selectedPattern));
    roll->eventEditor->SetInstrument(s);
    // The index counts as shown only if the note editor really took the pattern. Otherwise -1
    // makes FollowSelectedPattern try again on a later tick.
    roll->shownPattern = roll->noteEditor->editor.pattern == s->PatternAt(s->selectedPattern) ? s->selectedPattern.load() : -1;
    if (CInstrument* shown = roll->noteEditor->editor.strip)
        if (shown->patternSelector)
            shown->patternSelector->Redraw(true);
}

void CWinControlPianoRoll::OnTimeScroll(CControl* bar)
{
    CWinControlPianoRoll* roll = Roll();
    if (!roll)
        return;
    // Both editors take the same first step, which keeps notes and events aligned.
    roll->noteEditor->editor.firstStep = static_cast<CScrollbarCtrl*>(bar)->position;
    roll->noteEditor->Redraw(true);
    roll->eventEditor->firstStep = static_cast<CScrollbarCtrl*>(bar)->position;
    roll->eventEditor->Repaint(true);
}

void CWinControlPianoRoll::OnKeyScroll(CControl* bar)
{
    CWinControlPianoRoll* roll = Roll();
    if (!roll)
        return;
    roll->noteEditor->editor.firstKeyRow = static_cast<CScrollbarCtrl*>(bar)->position;
    roll->noteEditor->Redraw(true);
}

void CWinControlPianoRoll::OnTimeZoom(int direction)
{
    CWinControlPianoRoll* roll = Roll();
    if (!roll)
        return;
    // A reference, so the assignment below changes the editor's own zoom, and the saved and copied
    // values are the new one.
    int32_t& pps = roll->noteEditor->editor.pps;
    pps = ZoomStep(pps, direction, false);
    SettingsWriteInt(kSection, "PianoRoolZoomTime", pps);
    roll->eventEditor->pixelsPerStep = pps;
    roll->Refresh();
}

void CWinControlPianoRoll::OnKeyZoom(int direction)
{
    CWinControlPianoRoll* roll = Roll();
    if (!roll)
        return;
    // Only the note editor has a key scale, so nothing is copied to the event editor here.
    int32_t& ppk = roll->noteEditor->editor.ppk;
    ppk = ZoomStep(ppk, direction, true);
    SettingsWriteInt(kSection, "PianoRoolZoomKey", ppk);
    roll->Refresh();
}

void CWinControlPianoRoll::OnEditorScrollRequest(int32_t direction)
{
    CWinControlPianoRoll* roll = Roll();
    if (!roll || !roll->noteEditor->editor.strip)
        return;
    // Directions 0 and 2 move the time bar back or forward by one step. Direction 1 moves the key
    // bar back by one row, and any other value moves it forward by two.
    CScrollbarCtrl* bar = direction == 0 || direction == 2 ? roll->timeScrollbar : roll->keyScrollbar;
    int32_t before = bar->position;
    int32_t move = direction == 0 || direction == 1 ? -1 : (direction == 2 ? 1 : 2);
    bar->SetPos(std::max(0, before + move));
    // Suppose the bar is at its end position 40 and the limit is 64. Asking for 41 leaves it at
    // 40, so the limit becomes 66, Layout lengthens the range, and the second SetPos can reach 41.
    // Without Layout in between, the bar would still be held at the old end.
    if (direction == 2 && bar->position == before) {
        // The end of the range: the strip's step limit grows.
        roll->noteEditor->editor.strip->stepNumber += 2;
        roll->Layout();
        bar->SetPos(before + 1);
    }
    bar->Redraw(true);
    // Delivers the new position to the editors through OnTimeScroll or OnKeyScroll.
    if (bar->onChange)
        bar->onChange(bar);
}

void CWinControlPianoRoll::OnPatternLengthChanged(int32_t)
{
    CWinControlPianoRoll* roll = Roll();
    CInstrument* s = roll ? roll->noteEditor->editor.strip : nullptr;
    // Only drum plugins are told the pattern length. It is read from the selected pattern, not
    // from the callback's argument.
    if (!s || !s->plugin || !s->plugin->isDrums)
        return;
    if (CPattern* p = s->PatternAt(s->selectedPattern))
        s->plugin->SetParameter(drum_protocol::kHostPatternLength, drum_protocol::LengthValue(p->stepCount));
}

void CWinControlPianoRoll::OnSplit(int delta)
{
    CWinControlPianoRoll* roll = Roll();
    if (!roll)
        return;
    // The target is worked out before ClampSplit, which may itself move the splitter and would
    // shift the base of the drag. From 350 a delta of -20 aims at 330, which is then clamped in
    // turn.
    int y = roll->splitter->relY + delta;
    roll->ClampSplit();
    y = ClampSplitY(y, roll->height, roll->originY);
    roll->splitter->SetPos(roll->splitter->relX, y);
    SettingsWriteInt(kSection, "PianoRoolSplit", y);
    roll->Refresh();
}

void CWinControlPianoRoll::SetFocusControl(CControl* control)
{
    // A press on anything but the note editor, such as the event editor, clears the flag.
    if (CWinControlPianoRoll* roll = Roll())
        roll->noteEditorFocus = control == roll->noteEditor;
}

void CWinControlPianoRoll::ShowInfo(const std::vector<const char*>& lines, int columnWidth, int stringId)
{
    CWinControlPianoRoll* roll = Roll();
    if (!roll)
        return;
    // Clearing comes first because it also takes the column width for the text that follows. A
    // string id of 0 or more replaces the given lines entirely; a negative one means the lines are
    // used.
    roll->infoPanel->Clear(columnWidth);
    if (stringId >= 0)
        roll->infoPanel->AddStringId(stringId);
    else
        for (const char* l : lines)
            roll->infoPanel->AddLine(l);
    roll->infoPanel->Redraw(true);
}
