// An on/off switch drawn from four frames side by side (off, off highlighted, on, on
// highlighted), with a caption.
#pragma once

#include "host/controls/Control.h"

// <windows.h> maps DrawState to DrawStateA; the switch's own operation keeps its name. Files that
// include <windows.h> after this header include win/Gdi.h (or undefine it) too.
#ifdef DrawState
#undef DrawState
#endif

class CSwitchCtrl : public CControl {
  public:
    CSwitchCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, float* value,
                std::uint16_t bitmapId, const char* caption, COLORREF textColour,
                COLORREF maskColour = kColourKey);
    ~CSwitchCtrl() override;

    void Draw() override;
    void OnMouseMove(int x, int y) override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;
    void OnMouseLeave() override;

    void DrawState(bool highlighted);
    void SetFont(int height, int weight);
    void SetCaption(const char* text);
    // The frame 0..3 that DrawState shows.
    int FrameIndex(bool highlighted) const;
    // True when the caption shows in its "off" colour.
    bool CaptionOff() const;

    HFONT font = nullptr;
    std::uint8_t leftText = 0;
    COLORREF bgColour2 = kPanelBackground;
    COLORREF textColour;
    COLORREF offTextColour = kNoColour;
    char caption[100] = {};
    int frameAlign = -1;
    int textMargin = 0;
    std::uint8_t pressLook = 0;
    std::uint8_t held = 0;
    std::uint8_t displayOnly = 0;
    int forcedState = -1;
    SkinImage background;
    SkinImage skin;
    // The transparent colour of the skin copy, and whether hovering highlights the switch.
    COLORREF maskColour;
    std::uint8_t hoverHighlight = 1;
};
