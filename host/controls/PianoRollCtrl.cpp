#include "host/controls/PianoRollCtrl.h"

#include "host/controls/ControlPlatform.h"
#include "host/engine/Audio.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

#include <algorithm>

CPianoRollCtrlEx::CPianoRollCtrlEx(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height)
    : CControl(hostWnd, owner, backDC, x, y, width, height, nullptr)
{
    bgColour = kPanelBackground;
    CreatePictures();
    SyncGeometry();
    UpdateEditMenu();
}

CPianoRollCtrlEx::~CPianoRollCtrlEx()
{
    FreePictures();
}

void CPianoRollCtrlEx::SyncGeometry()
{
    editor.x = absX;
    editor.y = absY;
    editor.width = width;
    editor.height = height;
    // Zoom values that reach here are kept usable: no division by zero anywhere.
    editor.pps = std::max(editor.pps, 1);
    editor.ppk = std::max(editor.ppk, 1);
}

void CPianoRollCtrlEx::SetStrip(CInstrument* strip)
{
    editor.SetStrip(strip);
}

void CPianoRollCtrlEx::SetPattern(CPattern* pattern)
{
    if (editor.SetPattern(pattern))
        Redraw(true);
}

void CPianoRollCtrlEx::ClearHistory()
{
    editor.ClearHistory();
}

void CPianoRollCtrlEx::OnSize(int cx, int cy)
{
    width = cx;
    height = cy;
    Draw();
}

void CPianoRollCtrlEx::OnMouseMove(int x, int y)
{
    SyncGeometry();
    editor.OnMouseMove(x, y);
}

void CPianoRollCtrlEx::OnMouseDown(int x, int y, std::uint8_t button)
{
    SyncGeometry();
    editor.OnMouseDown(x, y, button != 0);
    // A drag ends wherever the button comes up, or when the window loses the mouse.
    if (editor.GestureActive())
        ControlSetCapture(hostWnd);
}

void CPianoRollCtrlEx::OnMouseUp(int x, int y, std::uint8_t button)
{
    editor.OnMouseUp(x, y, button != 0);
    // Also when the drag was ended before the button came up (the strip changed its patterns).
    ControlReleaseCapture();
}

void CPianoRollCtrlEx::OnDoubleClick(int x, int y)
{
    SyncGeometry();
    editor.OnDoubleClick(x, y);
}

void CPianoRollCtrlEx::OnKeyDown(int vk)
{
    editor.OnKeyDown(vk);
}

void CPianoRollCtrlEx::OnKeyUp(int vk)
{
    editor.OnKeyUp(vk);
}

void CPianoRollCtrlEx::ShowInfo(const std::vector<std::string>& lines, int32_t columnWidth, int32_t id)
{
    if (!onInfo)
        return;
    std::vector<const char*> texts;
    for (const std::string& l : lines)
        texts.push_back(l.c_str());
    onInfo(texts, columnWidth, id);
}

void CPianoRollCtrlEx::MirrorDrums()
{
    CInstrument* strip = editor.strip;
    CPlugin* plugin = strip ? strip->plugin : nullptr;
    if (!plugin || !plugin->isDrums || !plugin->effect || !plugin->loaded.load())
        return;
    // The drum machine shows the strip's selected pattern: another one shown here is not mirrored.
    if (editor.pattern != strip->PatternAt(strip->selectedPattern))
        return;
    for (const auto& call : editor.DrumMirror())
        plugin->SetParameter(call.first, call.second);
}

void CPianoRollCtrlEx::RedrawStepNumbers()
{
    SyncGeometry();
    for (int32_t s = editor.firstStep; s < editor.firstStep + width / editor.pps; ++s)
        DrawStepNumbers(s, true);
    // A longer pattern may reach past the song's end.
    if (editor.strip)
        editor.strip->UpdateSongLength();
}

void CPianoRollCtrlEx::SetPlayStep(int32_t step)
{
    if (step == editor.playStep)
        return;
    SyncGeometry();
    CAudio* audio = GetAudio();
    int32_t visible = (width - editor.keyboardWidth) / editor.pps;
    if (audio && audio->autoScroll != 0.0f && step >= 0 &&
        (step < editor.firstStep || step >= editor.firstStep + visible)) {
        editor.playStep = step;
        editor.firstStep = step;
        Redraw(true);
        return;
    }
    int32_t old = editor.playStep;
    editor.playStep = step;
    DrawStepNumbers(old, true);
    DrawStepNumbers(step, true);
    DrawNotes(old, true);
    DrawNotes(step, true);
}
