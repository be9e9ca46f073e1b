// An effect slot: an on/off switch in the rightmost 25 pixels and an amount dragged vertically
// over the rest, shown as a number.
#pragma once

#include "host/controls/Control.h"

class CSwitchFaderCtrl : public CControl {
  public:
    CSwitchFaderCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, float* value,
                     std::uint16_t bitmapId, const char* caption, COLORREF captionColour, float* amount);
    ~CSwitchFaderCtrl() override;

    void Draw() override;
    void OnMouseMove(int x, int y) override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;
    void OnMouseLeave() override;

    void SetCaption(const char* text);
    // The frame 0..2 that Draw shows.
    int FrameIndex() const;
    // True when window x lies in the amount area (left of the switch).
    bool InAmountArea(int x) const;

    static const int kSwitchWidth = 25;

    HFONT font = nullptr;
    COLORREF bgColour2 = kPanelBackground;
    COLORREF captionColour;
    COLORREF amountColour = 0xffffff;
    COLORREF amountOffColour = 0x646464;
    char caption[100] = {};
    std::uint8_t dragging = 0;
    std::uint8_t detent = 0;
    float detentValue = 0.0f;
    float dragStartAmount = 0.0f;
    int pressX = 0;
    int pressY = 0;
    float* amount;
    std::uint8_t empty = 0;
    // An empty slot whose plug-in, named by a document, did not load: the caption holds its name,
    // drawn dimmed in the missing colour.
    std::uint8_t missing = 0;
    COLORREF missingColour = 0x5a5aa0;
    SkinImage background;
    SkinImage skin;
};
