// A strip's pattern selector bar (sixteen numbered cells, LOOP/CHAIN/RAND and SWING) and its row
// of step LEDs.
#pragma once

#include "host/controls/Control.h"

#include <vector>

class CInstrument;
class CSwitchCtrl;
class CFaderCtrl;

class CPatternSelCtrl : public CControl {
  public:
    typedef void (*PatternCallback)(CInstrument* strip);

    CPatternSelCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height,
                    std::uint16_t cellsBitmapId, COLORREF switchBackground, CInfoCtrl* panel, int layout);
    ~CPatternSelCtrl() override;

    void Draw() override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;
    void OnMouseLeave() override;
    void OnShow(bool shown) override;

    void Attach(CInstrument* strip, bool redraw);
    void DrawPatternCell(int cell, bool blit, bool force);
    static void OnModeChange(CControl* control);
    static void OnSwingChange(CControl* control);

    // The frame 0..6 of a cell and its number colour.
    int CellFrame(int cell, bool force, COLORREF* numberColour) const;
    // The cell under a window point, or -1 when the point is not on the sixteen cells.
    int CellAt(int x, int y) const;
    // The mode the switches show: 0 LOOP, 1 CHAIN, 2 RAND, -1 none.
    int CurrentMode() const;

    CInstrument* instrument = nullptr;
    SkinImage cells;
    int cellWidth = 1;
    int cellHeight = 0;
    HFONT font = nullptr;
    int markCell = -1;
    int dropCell = -1;
    int pressX = 0;
    int pressY = 0;
    int rowTop = 0;
    CSwitchCtrl* loopSwitch = nullptr;
    CSwitchCtrl* randSwitch = nullptr;
    CSwitchCtrl* chainSwitch = nullptr;
    CFaderCtrl* swingFader = nullptr;
    CInfoCtrl* childInfoPanel;
    std::uint8_t showSwing = 1;
    PatternCallback onPatternChange = nullptr;
    InfoCallback onHelp = nullptr;
    // The drawn row: each cell is composed once per look over the switch background and then
    // copied (what a cell last showed: frame and number colour, -1 none yet).
    COLORREF cellBackground;
    SkinImage rowCache;
    int cachedFrame[16];
    COLORREF cachedColour[16];

  private:
    void PaintCell(int cell, int frame, COLORREF numberColour);
    void SendToDrums(int index, float value) const;
};

class CStepLedCtrl : public CControl {
  public:
    CStepLedCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height,
                 std::uint16_t ledBitmapId, COLORREF fill);
    ~CStepLedCtrl() override;

    void Draw() override;
    void SetStep(int step, int count);
    // The frame of LED i (0/1 odd strips, 2/3 even strips; the lit one + 1), -1 when not drawn.
    int LedFrame(int i) const;
    void DrawLed(int i, bool blit);

    CInstrument* instrument = nullptr;
    SkinImage leds;
    int ledWidth = 1;
    int ledHeight = 0;
    COLORREF fillColour;
    int ledCount = -1;
    int currentLed = -1;
    // LEDs drawn so far (for the checks of what a step change redraws).
    int ledsDrawn = 0;
    // The four LED frames composed over the fill, made at the first draw.
    SkinImage ledCache;

  private:
    void PaintLed(int i, int frame);
    void PaintRow();
};
