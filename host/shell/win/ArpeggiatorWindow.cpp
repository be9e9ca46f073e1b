// The arpeggiator window: the ON switch and the arpeggiator panel bound to one strip.
#include "host/shell/win/Shell.h"
#include "common/BoundedText.h"
#include "host/controls/ArpeggiatorCtrl.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Arpeggiator.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/win/Settings.h"
#include "host/model/Instrument.h"
#include "host/shell/ArpeggiatorWindow.h"

namespace {

// Finds the window for the static callbacks. A window with no strip bound counts as none, so
// callers may use w->strip without a further check.
CWinControlArpeggiator* Window()
{
    CWinControlArpeggiator* w = GetWinControlArpeggiator();
    return w && w->strip ? w : nullptr;
}

} // namespace

CWinControlArpeggiator::CWinControlArpeggiator(HWND window, int w, int h) : CWinControl(window, w, h)
{
    titleLabel = new CLabelCtrl(hwnd, this, backDC, 5, 7, 150, 15, "ARPEGGIATOR", 0xFFFFFF, 0x303030);
    children.push_back(titleLabel);
    onSwitch = new CSwitchCtrl(hwnd, this, backDC, 175, 5, 64, 22, nullptr, 353, "ON", 0xFFFFFF);
    onSwitch->helpId = 33066;
    onSwitch->onChange = &CWinControlArpeggiator::Restart;
    children.push_back(onSwitch);
    arpPanel = new CArpeggiatorCtrl(hwnd, this, backDC, 5, 30, 250, 80, 0x303030);
    arpPanel->onChange = &CWinControlArpeggiator::Restart;
    arpPanel->onHoleChange = &CWinControlArpeggiator::Restart;
    // Has to come before the loop below, so that Restart is what each child's onChange holds in
    // the end.
    arpPanel->SetCallbacks();
    // Every value restarts the run; the mode also moves the HOLE control.
    for (CControl* c : arpPanel->children)
        c->onChange = &CWinControlArpeggiator::Restart;
    children.push_back(arpPanel);
}

void CWinControlArpeggiator::Show()
{
    if (!strip)
        return;
    // The shell keeps the window's place before it calls this.
    SetWindowTextA(hwnd, strip->title);
    ShowWindow(hwnd, SW_SHOW);
    BindStrip(strip);
    Refresh();
    UpdateModeLabel(nullptr);
}

void CWinControlArpeggiator::Rebound()
{
    if (strip && IsWindowVisible(hwnd))
        Show();
}

// Works on the current window rather than on its argument, so Show and Restart can pass null. HOLE
// gets its new visibility before anything is redrawn; when it hides, the whole panel is redrawn to
// cover the place where it stood.
void CWinControlArpeggiator::UpdateModeLabel(CControl*)
{
    CWinControlArpeggiator* w = Window();
    if (!w)
        return;
    bool hole = arpwindow::HoleShown(w->strip->arpMode);
    w->arpPanel->modeMenu->SetLabel(arpwindow::ModeCaption(w->strip->arpMode));
    w->arpPanel->holeMenu->SetVisible(hole);
    w->arpPanel->modeMenu->Redraw(true);
    if (hole)
        w->arpPanel->holeMenu->Redraw(true);
    else
        w->arpPanel->Redraw(true);
}

// Queues a note-off for each key still held, then restarts the arpeggiator, so that notes from the
// old settings are not left sounding. The keyboard switches and the mode caption are brought up to
// date first.
void CWinControlArpeggiator::Restart(CControl*)
{
    CWinControlArpeggiator* w = Window();
    if (!w)
        return;
    CInstrument* s = w->strip;
    s->SyncArpKeyboardSwitches();
    UpdateModeLabel(nullptr);
    // The buffer has the full capacity of heldKeys, so a snapshot fits however many keys are down.
    std::int32_t keys[CHeldKeys::kCapacity];
    int n = s->heldKeys.Snapshot(keys, CHeldKeys::kCapacity);
    for (const arpwindow::MidiEvent& e : arpwindow::NoteOffsFor(keys, n))
        s->QueueGuiNote(e.status, e.data1, e.data2, (uint32_t)e.deltaFrames);
    RestartArpeggiator(*s);
}
