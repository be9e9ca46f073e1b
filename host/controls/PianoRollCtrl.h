// The piano roll's note editor: a custom-drawn control over the note-editing model. It draws the
// keyboard column, the ruler, the grid and the notes by step columns into a screen-sized bitmap,
// mirrors the pattern into a drum machine, and hands the mouse and the keys to the model.
#pragma once

#include "host/controls/Control.h"
#include "host/controls/NoteEditor.h"

#include <cstdint>

class CInstrument;
class CPattern;

class CPianoRollCtrlEx : public CControl, private INoteEditorView {
  public:
    CPianoRollCtrlEx(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height);
    ~CPianoRollCtrlEx() override;

    void Draw() override;
    void OnMouseMove(int x, int y) override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;
    void OnDoubleClick(int x, int y) override;
    void OnSize(int cx, int cy) override;
    void OnKeyDown(int vk) override;
    void OnKeyUp(int vk) override;

    void SetStrip(CInstrument* strip);
    void SetPattern(CPattern* pattern);
    void ClearHistory();
    // The full repaint (with the drum mirror); with blit the note area is shown.
    void Redraw(bool blit);
    void RedrawSteps(int32_t from, int32_t to);
    void RedrawStepNumbers();
    void SetPlayStep(int32_t step);
    void DrawGrid(int32_t fromStep, int32_t count);
    void DrawNotes(int32_t step, bool direct);
    void DrawStepNumbers(int32_t step, bool blit);
    void UpdateEditMenu();
    void ShowMidiChannelMenu();
    // The geometry follows the control's place and size.
    void SyncGeometry();

    CNoteEditor editor{this};
    SkinImage noteArea;
    SkinImage keyboard;
    SkinImage keyboard12;
    SkinImage rulerCells;
    HFONT stepFont = nullptr;
    void (*onPatternLength)(int32_t steps) = nullptr;
    void (*onScrollRequest)(int32_t direction) = nullptr;
    // The MIDI menu of the window follows a channel change.
    void (*onMidiChannelChanged)() = nullptr;

  private:
    // INoteEditorView
    void Repaint() override { Redraw(true); }
    void RepaintWithBand(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    void RulerChanged() override { RedrawStepNumbers(); }
    void SetCursor(NoteCursor cursor) override;
    void ShowInfo(const std::vector<std::string>& lines, int32_t width, int32_t id) override;
    void EditMenuChanged() override { UpdateEditMenu(); }
    void ScrollRequest(int32_t direction) override
    {
        if (onScrollRequest)
            onScrollRequest(direction);
    }
    void PatternLengthChanged(int32_t steps) override
    {
        if (onPatternLength)
            onPatternLength(steps);
    }
    void Pause(int32_t ms) override;
    void CreatePictures();
    void FreePictures();
    void MirrorDrums();
    void PaintNote(HDC dc, const CNote& note, bool selected, int dx, int dy, bool show);
};
