// The ball window: for the selected ball of one strip, the parameters its two axes move with
// their ranges, its MIDI channel and controllers, and its RANDOM rate.
#include "host/shell/win/Shell.h"
#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/controls/ControlPlatform.h"
#include "host/controls/CreatorCtrl.h"
#include "host/controls/FaderCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Globals.h"
#include "host/engine/ParamEvent.h"
#include "host/engine/Plugin.h"
#include "host/engine/win/Settings.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/shell/BallWindow.h"
#include "host/shell/Commands.h"
#include "host/shell/win/SettingsDialogs.h"

#include <algorithm>
#include <string>

using namespace ballwindow;

namespace {

constexpr int kControllerEdit = 1017;

CWinControlBall* Window() { return GetWinControlBall(); }

// The strip's mix parameters offered in the menu: all but the last three.
int MixEntries(CInstrument* s)
{
    // The size becomes an int before the subtraction: two parameters give -1 and so 0 entries,
    // where an unsigned size would wrap to a huge count.
    int n = (int)s->mixParams.size() - 3;
    return n < 0 ? 0 : n;
}

// A strip without a pad is skipped. Callers pass true for apply after a range edit and false after
// a removal.
void RepaintPad(CInstrument* s, bool apply)
{
    if (!s->ballPad)
        return;
    s->ballPad->Update(apply, true);
}

// Edits one controller number of the selected ball, on the axis that ShowControlChangeMenu stored
// in controllerAxis. The ball is looked up again for each message, so no pointer to it is kept
// while the dialog is open.
INT_PTR CALLBACK CcNumberDlgProc(HWND dialog, UINT message, WPARAM first, LPARAM)
{
    CWinControlBall* w = Window();
    CBall* ball = w ? w->Ball() : nullptr;
    if (!ball)
        return FALSE;
    // A reference to the ball's own field: the start text is read from it and OK writes straight
    // back to it. Cancel leaves it as it was.
    int32_t& controller = w->controllerAxis ? ball->verticalCc : ball->horizontalCc;
    switch (message) {
    case WM_INITDIALOG: {
        SetWindowTextA(dialog, "Midi Control Change");
        char text[16];
        FormatText(text, sizeof text, "%i", (int)controller);
        SetDlgItemTextA(dialog, kControllerEdit, text);
        RECT r;
        if (GetWindowRect(w->hwnd, &r))
            SetWindowPos(dialog, nullptr, r.left + 20, r.top + 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // TRUE lets Windows give the keyboard focus to the dialog's first control.
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(first) == IDOK) {
            char text[64] = {};
            GetDlgItemTextA(dialog, kControllerEdit, text, sizeof text);
            controller = ParseControllerNumber(text);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(first) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

} // namespace

CWinControlBall::CWinControlBall(HWND window) : CWinControl(window, 0, 0)
{
    // The switches are 52 wide and 54 apart, so their left edges are at 10, 64, 118 and 172, with
    // bitmaps 298 to 301. Each shows its own entry of ballSwitchValues, which OnSelectBall keeps
    // as a radio group.
    for (int i = 0; i < 4; ++i) {
        ballSwitches[i] = new CSwitchCtrl(hwnd, this, backDC, 10 + 54 * i, 20, 52, 25, &ballSwitchValues[i],
                                          (std::uint16_t)(298 + i), "", 0xFFFFFF);
        ballSwitches[i]->onChange = &CWinControlBall::OnSelectBall;
        children.push_back(ballSwitches[i]);
    }
    randomSelector = new CSwitchSelectorCtrl(hwnd, this, backDC, 260, 6, 120, 38, 0x303030, randomRate, 308, 5,
                                             "RANDOM");
    randomSelector->minValue = 0.0f;
    randomSelector->maxValue = 5.0f;
    randomSelector->onChange = &CWinControlBall::FormatRandom;
    children.push_back(randomSelector);
    scrollbar = new CScrollbarCtrl(hwnd, this, backDC, 10, 462, 18, 192, 0, 2);
    scrollbar->SetRange(100, 40);
    scrollbar->active = 1; // takes the mouse: arrows, track, thumb and wheel
    scrollbar->onChange = &CWinControlBall::OnScroll;
    children.push_back(scrollbar);
    horizontalLabel = new CLabelCtrl(hwnd, this, backDC, 18, 50, 200, 30, "HORIZONTAL MOVING", RGB(192, 200, 150), 0x303030);
    verticalLabel = new CLabelCtrl(hwnd, this, backDC, 220, 50, 200, 30, "VERTICAL MOVING", RGB(192, 200, 150), 0x303030);
    children.push_back(horizontalLabel);
    children.push_back(verticalLabel);
    // The row faders are made once and start hidden. They are bound to the window's row arrays and
    // not to parameter events, so scrolling only needs other values in the arrays; OnPaintHook
    // fills those and shows as many rows as the lists need.
    for (int r = 0; r < kRows; ++r) {
        for (int axis = 0; axis < 2; ++axis) {
            float* start = axis ? &verticalStarts[r] : &horizontalStarts[r];
            auto* f = new CFaderCtrl(hwnd, this, backDC, axis ? 220 : 18, 85 + kRowPitch * r, 180, 31, start, 276, rowNames[axis][r], 1,
                                     RGB(220, 220, 220));
            f->minValue = 0.0f;
            f->maxValue = 1.0f;
            f->rangeValue = axis ? &verticalRanges[r] : &horizontalRanges[r];
            f->rangeEditable = 1;
            f->SetRangeBitmaps(132, 219);
            // The row number on screen. OnRange adds the scroll position to it to find the list
            // entry.
            f->tag = r;
            f->onChange = axis ? &CWinControlBall::OnVerticalRange : &CWinControlBall::OnHorizontalRange;
            f->SetVisible(false);
            (axis ? verticalFaders : horizontalFaders)[r] = f;
            children.push_back(f);
        }
    }
}

void CWinControlBall::Rebound()
{
    // The selector keeps a pointer to the rate, so it must be pointed at the present one before it
    // is updated.
    randomSelector->value = randomRate;
    // Sets the selector's text and ends any learn.
    randomSelector->Update(true, true);
    if (IsWindowVisible(hwnd))
        Refresh();
}

// Ends a drag on a row fader when this window shows strip s. A drag on any other control, or a
// window bound to another strip, is left alone.
void CWinControlBall::EndGestureOn(CInstrument* s)
{
    if (!s || s != strip || !captureControl)
        return;
    for (int r = 0; r < kRows; ++r)
        if (captureControl == horizontalFaders[r] || captureControl == verticalFaders[r]) {
            CaptureLost();
            return;
        }
}

// Does nothing until a strip is bound and a ball selected, which is why OpenOn binds before it
// calls this.
void CWinControlBall::Show()
{
    if (!strip || selectedBall < 0)
        return;
    for (CControl* c : children)
        c->Update(false, true);
    SetWindowTextA(hwnd, strip->title);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    RECT r;
    if (GetWindowRect(hwnd, &r))
        SaveWindowRect(hwnd, "Ball", "Windows", r);
    RedrawAll();
    Refresh();
}

void CWinControlBall::OpenOn(CInstrument* s)
{
    BindStrip(s);
    Show();
}

// Fits the scrollbar to the client area and to the longer of the two lists. It runs on each
// Refresh, so list changes and scrolling both end here.
void CWinControlBall::OnUpdateHook()
{
    if (!strip)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    // The rows get the client height less 85, but at least 50: a client 500 high leaves 415, one
    // 100 high gives 50 and not 15.
    int h = client.bottom - client.top - 85;
    if (h < 50)
        h = 50;
    // The rows stay scrolled where they were; the new size clamps them below.
    int first = scrollbar->position;
    scrollbar->relX = client.right - 23;
    scrollbar->relY = client.top + 80;
    scrollbar->OnSize(18, h);
    // Both columns share one scrollbar, so the longer list counts: 5 horizontal and 12 vertical
    // parameters give 12 rows. Without both lists there are none.
    int n = horizontalList && verticalList ? (int)std::max(horizontalList->size(), verticalList->size()) : 0;
    ScrollState s = Scroll(n, h, first);
    if (!s.shown) {
        // Hidden: back at the first row, so a short list is never scrolled out of sight.
        scrollbar->SetVisible(false);
        scrollbar->SetRange(1, 1);
        scrollbar->SetPos(0);
        return;
    }
    scrollbar->SetVisible(true);
    scrollbar->SetRange(n, VisibleRows(h));
    scrollbar->SetPos(s.position);
}

// Copies the visible part of both lists into the row arrays before the faders are drawn. The rows
// are filled again at each repaint, so code that changes a list only has to call Refresh.
void CWinControlBall::OnPaintHook(HDC, const RECT&)
{
    int first = scrollbar->visible ? scrollbar->position : 0;
    for (int axis = 0; axis < 2; ++axis) {
        // Without a bound ball the lists are null and no row shows.
        CSwapList<CParamEvent>* list = axis ? verticalList : horizontalList;
        ShownRow rows[kRows];
        int n = ShownRows(list, first, rows);
        for (int r = 0; r < kRows; ++r) {
            float& start = axis ? verticalStarts[r] : horizontalStarts[r];
            float& range = axis ? verticalRanges[r] : horizontalRanges[r];
            CFaderCtrl* f = axis ? verticalFaders[r] : horizontalFaders[r];
            // Cleared for unused rows too, so that a row shown again later cannot start with the
            // values of an earlier parameter.
            start = range = 0.0f;
            char* name = rowNames[axis][r];
            // The two lists can differ in length, so one column may run out of rows before the
            // other.
            if (r >= n) {
                name[0] = 0;
                f->SetVisible(false);
                continue;
            }
            CopyText(name, sizeof rowNames[axis][r], rows[r].name);
            // The caption lives in the fader's cached background.
            f->ResetBackground();
            f->SetVisible(true);
            start = rows[r].range.start;
            range = rows[r].range.range;
        }
    }
    // The repaint may follow a change of ball, so the menu texts are brought in line here as well.
    UpdateMidiMenu();
}

void CWinControlBall::OnMouseWheelHook(int x, int y, unsigned wheel)
{
    // The wheel delta is signed in the high word. Without the cast to short, a notch down (0xFF88)
    // would read as 65416 and not as -120.
    scrollbar->OnMouseWheel(x, y, (int)(short)HIWORD(wheel));
}

namespace {

// Carries a row fader's start and range back into the parameter event they came from. The fader
// has already written the row arrays when this runs, so StoreRange reads them there and turns them
// into the event's value, minimum and maximum.
void OnRange(CControl* c, bool vertical)
{
    CWinControlBall* w = Window();
    if (!w)
        return;
    // Cleared before the other checks, so touching a range ends a pending learn even when nothing
    // can be stored.
    w->learnTarget = -1;
    if (!w->strip || !w->horizontalList || !w->verticalList)
        return;
    CSwapList<CParamEvent>* list = vertical ? w->verticalList : w->horizontalList;
    int first = w->scrollbar->visible ? w->scrollbar->position : 0;
    // Scrolled to entry 4, the fader in row 2 edits entry 6. This must use the same first row as
    // OnPaintHook, or the edit would go to another parameter than the one shown.
    size_t i = (size_t)(first + c->tag);
    if (i >= list->size())
        return;
    int r = c->tag;
    StoredRange s = StoreRange(vertical ? w->verticalStarts[r] : w->horizontalStarts[r],
                               vertical ? w->verticalRanges[r] : w->horizontalRanges[r]);
    CParamEvent* e = (*list)[i];
    e->value = s.value;
    e->minimum = s.minimum;
    e->maximum = s.maximum;
    RepaintPad(w->strip, true);
}

} // namespace

void CWinControlBall::OnHorizontalRange(CControl* c) { OnRange(c, false); }
void CWinControlBall::OnVerticalRange(CControl* c) { OnRange(c, true); }

// Makes the four switches act as a radio group: only the clicked one gets 1. Then it binds the
// chosen ball's lists and shows the window again. A pending learn ends, since it was meant for the
// ball chosen before.
void CWinControlBall::OnSelectBall(CControl* c)
{
    CWinControlBall* w = Window();
    if (!w)
        return;
    w->learnTarget = -1;
    for (int i = 0; i < 4; ++i) {
        bool chosen = c == w->ballSwitches[i];
        w->ballSwitchValues[i] = chosen ? 1.0f : 0.0f;
        if (chosen)
            w->selectedBall = i;
    }
    // A click on the selected ball keeps it selected.
    w->ballSwitchValues[w->selectedBall] = 1.0f;
    for (CSwitchCtrl* s : w->ballSwitches)
        s->Update(false, true);
    // Must come before Show, whose layout and painting read the lists bound here.
    w->BindSelectedBall();
    w->Show();
}

// Moving RANDOM ends a pending learn; that is the one thing this callback changes.
void CWinControlBall::FormatRandom(CControl*)
{
    CWinControlBall* w = Window();
    if (!w)
        return;
    w->learnTarget = -1;
    float v = w->randomSelector->value ? *w->randomSelector->value : 0.0f;
    (void)RandomText(v); // the selector labels its own cells
}

// Calls Refresh and not just a repaint, so that the layout hook clamps the new position before the
// rows are read from it.
void CWinControlBall::OnScroll(CControl*)
{
    if (CWinControlBall* w = Window())
        w->Refresh();
}

// Writes the ball's present MIDI settings into the window's menu. It has to run again after each
// change, because the menu items hold plain text.
void CWinControlBall::UpdateMidiMenu()
{
    // Without a ball the items read as a new ball's: OFF.
    static const CBall none;
    const CBall* b = Ball() ? Ball() : &none;
    HMENU menu = GetMenu(hwnd);
    if (!menu)
        return;
    char text[64];
    // The stored value is 0 for OFF, 1 for OMNI and otherwise the channel plus one, so a stored 5
    // reads as channel 4.
    if (b->midiChannel == 0)
        CopyText(text, sizeof text, "Midi Channel: OFF");
    else if (b->midiChannel == 1)
        CopyText(text, sizeof text, "Midi Channel: OMNI");
    else
        FormatText(text, sizeof text, "Midi Channel: %i", (int)b->midiChannel - 1);
    // The id is given twice: once to find the item and once to keep its command, which the change
    // would otherwise replace.
    ModifyMenuA(menu, cmd::kBallMidiChannel, MF_BYCOMMAND | MF_STRING, cmd::kBallMidiChannel, text);
    for (int axis = 0; axis < 2; ++axis) {
        int32_t cc = axis ? b->verticalCc : b->horizontalCc;
        const char* name = axis ? "Vertical Control Change" : "Horizontal Control Change";
        if (cc == 0)
            FormatText(text, sizeof text, "%s: OFF", name);
        else
            FormatText(text, sizeof text, "%s: %i", name, (int)cc);
        UINT id = axis ? cmd::kBallVerticalCc : cmd::kBallHorizontalCc;
        ModifyMenuA(menu, id, MF_BYCOMMAND | MF_STRING, id, text);
    }
}

// Menu ids are one above the stored value, which leaves 0 free for a menu closed without a choice.
// Channel 10 has id 12 and is stored as 11.
void CWinControlBall::ShowMidiChannelMenu()
{
    CBall* b = Ball();
    if (!b)
        return;
    std::vector<ControlMenuItem> items;
    items.push_back({1, "OFF", false, b->midiChannel == 0});
    items.push_back({2, "OMNI", false, b->midiChannel == 1});
    for (int c = 1; c <= 16; ++c)
        items.push_back({c + 2, std::to_string(c), false, b->midiChannel == c + 1});
    // Windows closes a popup on a click elsewhere only if its owner is in the foreground.
    SetForegroundWindow(GetMainHwnd());
    int chosen = ControlTrackMenu(GetMainHwnd(), items);
    if (chosen >= 1 && chosen <= 18)
        b->midiChannel = chosen - 1;
    UpdateMidiMenu();
}

void CWinControlBall::ShowControlChangeMenu(int axis)
{
    CBall* b = Ball();
    if (!b)
        return;
    // Must be set before the dialog opens, because CcNumberDlgProc reads it to choose the field to
    // edit.
    controllerAxis = (uint8_t)(axis ? 1 : 0);
    SetForegroundWindow(GetMainHwnd());
    int chosen = ControlTrackMenu(GetMainHwnd(), {{1, "OFF", false, false}, {2, "Control Change", false, false}});
    if (chosen == 1)
        (axis ? b->verticalCc : b->horizontalCc) = 0;
    else if (chosen == 2)
        UiDialogBoxParam(GetInstance(), MAKEINTRESOURCEA(kIdEntryDialog), hwnd, CcNumberDlgProc, 0);
    // Runs once the dialog has closed, so the menu shows the number just entered.
    UpdateMidiMenu();
}

// Builds the parameter popup anew each time from the strip's mix parameters, its two inserts and
// the ball's lists. The ids given here have to agree with DecodeParameterCommand, which
// RunParameterCommand calls with the same counts.
void CWinControlBall::ShowParameterMenu()
{
    if (!strip)
        return;
    CBall* b = Ball();
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    // Headings have id 0, the same value as no choice, and are greyed so that they cannot be
    // picked.
    auto grey = [&](const char* text) { AppendMenuA(menu, MF_STRING | MF_GRAYED, 0, text); };
    grey("Plugin Parameters");
    AppendMenuA(menu, MF_STRING, 1, "Add Horizontal Parameter...");
    AppendMenuA(menu, MF_STRING, 2, "Add Vertical Parameter...");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    grey("Mix Parameters");
    int m = MixEntries(strip);
    for (int axis = 0; axis < 2; ++axis) {
        HMENU sub = CreatePopupMenu();
        for (int j = 0; j < m; ++j)
            AppendMenuA(sub, MF_STRING, (UINT_PTR)(3 + axis * m + j), strip->mixParams[(size_t)j]->name);
        AppendMenuA(menu, MF_POPUP, (UINT_PTR)sub, axis ? "Add Vertical Parameter" : "Add Horizontal Parameter");
    }
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    for (int k = 0; k < 2; ++k) {
        CPlugin* insert = strip->inserts[k];
        // Read once, so that the heading and the greying agree even if the plug-in's state changes
        // meanwhile.
        bool loaded = insert && insert->loaded.load();
        char heading[400];
        if (loaded)
            FormatText(heading, sizeof heading, "INSERT %i - %s", k + 1, insert->effectName);
        else
            FormatText(heading, sizeof heading, "INSERT %i", k + 1);
        grey(heading);
        UINT flags = MF_STRING | (loaded ? 0 : MF_GRAYED);
        UINT base = k ? kInsert2Horizontal : kInsert1Horizontal;
        AppendMenuA(menu, flags, base, "Add Horizontal Parameter...");
        AppendMenuA(menu, flags, base + 1, "Add Vertical Parameter...");
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    }
    for (int axis = 0; axis < 2; ++axis) {
        const CSwapList<CParamEvent>* list = b ? (axis ? &b->verticalParams : &b->horizontalParams) : nullptr;
        HMENU sub = CreatePopupMenu();
        // The base id removes the whole list and base + 1 + j removes entry j, so the third
        // parameter has base + 3.
        int base = axis ? kRemoveVerticalAll : kRemoveHorizontalAll;
        AppendMenuA(sub, MF_STRING, (UINT_PTR)base, "ALL");
        AppendMenuA(sub, MF_SEPARATOR, 0, nullptr);
        for (size_t j = 0; list && j < list->size(); ++j)
            AppendMenuA(sub, MF_STRING, (UINT_PTR)(base + 1 + (int)j), (*list)[j]->name);
        AppendMenuA(menu, MF_POPUP | (!list || list->empty() ? MF_GRAYED : 0), (UINT_PTR)sub,
                    axis ? "Remove Vertical Parameter" : "Remove Horizontal Parameter");
    }
    int command = UiTrackPopupMenuAtCursor(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, hwnd);
    // Also destroys the submenus attached to it. The command is a plain number by now and needs no
    // menu.
    DestroyMenu(menu);
    RunParameterCommand(command);
}

// Carries out a choice from ShowParameterMenu. The strip and ball are checked again, since the
// menu can be shown for a strip without a ball.
void CWinControlBall::RunParameterCommand(int command)
{
    CBall* b = Ball();
    if (!strip || !b)
        return;
    ParameterCommand c = DecodeParameterCommand(command, MixEntries(strip), (int)b->horizontalParams.size(),
                                                (int)b->verticalParams.size());
    switch (c.kind) {
    case ParameterCommand::LearnPlugin:
        OpenStripPluginEditor(strip);
        // Keeps which learn is pending; -1 stands for none, and several callbacks of this window
        // set it back to that.
        learnTarget = c.learnCode;
        break;
    case ParameterCommand::LearnInsert1:
    case ParameterCommand::LearnInsert2: {
        CPlugin* insert = strip->inserts[c.kind == ParameterCommand::LearnInsert1 ? 0 : 1];
        learnTarget = c.learnCode;
        // The learn is set even without a loaded insert; only the opening of the editor depends on
        // it.
        if (insert && insert->loaded.load())
            insert->OpenEditor();
        break;
    }
    case ParameterCommand::RemoveAll:
        (c.vertical ? b->verticalParams : b->horizontalParams).Clear();
        RepaintPad(strip, false);
        Refresh();
        break;
    case ParameterCommand::Remove:
        (c.vertical ? b->verticalParams : b->horizontalParams).Erase((size_t)c.index);
        RepaintPad(strip, false);
        Refresh();
        break;
    case ParameterCommand::MixHorizontal:
    case ParameterCommand::MixVertical: {
        // A mix parameter belongs to one axis at a time, so it is taken out of both lists before
        // it is added. Adding a horizontal one as vertical moves it, and adding it twice to the
        // same axis leaves one entry with a fresh range.
        for (CSwapList<CParamEvent>* list : {&b->horizontalParams, &b->verticalParams})
            for (size_t i = 0; i < list->size(); ++i)
                if ((*list)[i]->target == CParamEvent::kTargetMix && (*list)[i]->index == c.index) {
                    list->Erase(i);
                    break;
                }
        // Works on a copy, so the new name and range leave the strip's own mix parameter as it is.
        CParamEvent* e = CParamEvent::CopyFrom(*strip->mixParams[(size_t)c.index]);
        e->index = c.index;
        e->target = CParamEvent::kTargetMix;
        // Equal ends give an empty range, which the user then opens with the row's fader.
        e->minimum = e->maximum = 0.0f;
        AppendText(e->name, " (MIX)");
        (c.vertical ? b->verticalParams : b->horizontalParams).PushBack(e);
        Refresh();
        break;
    }
    case ParameterCommand::None:
        break;
    }
}
