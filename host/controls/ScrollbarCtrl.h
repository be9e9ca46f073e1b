// The host's own skinned scroll bar: a range of whole units of which a number are visible, an
// arrow at each end and a thumb between them. The bound float (when set) holds the first
// visible unit.
#pragma once

#include "host/controls/Control.h"

class CScrollbarCtrl : public CControl {
  public:
    enum Look { kNormal = 0, kHighlighted = 1 };

    CScrollbarCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height,
                   int orientation, int style);
    ~CScrollbarCtrl() override;

    void Draw() override;
    void OnMouseMove(int x, int y) override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;
    void OnDoubleClick(int x, int y) override;
    void OnMouseWheel(int x, int y, int wheel) override;
    void OnMouseLeave() override;
    void OnSize(int cx, int cy) override;

    void SetRange(int total, int visible);
    void SetPos(double units);
    void Paint(int thumbLook, int firstArrowFrame, int secondArrowFrame);
    void DrawThumb(int look);
    void DrawArrows(int frame);

    bool Horizontal() const { return orientation == 1; }
    // Largest thumb offset.
    double MaxThumbPos() const;
    // True while there is something to scroll (a range and a track).
    bool CanScroll() const;

    std::int32_t active = 0;
    SkinImage thumbSkin;
    SkinImage arrowSkin;
    std::int32_t totalUnits = 0;
    std::int32_t visibleUnits = 0;
    std::int32_t orientation;
    double thumbPos = 0.0;
    std::int32_t position = 0;
    std::int32_t thumbLength = 10;
    double pixelsPerUnit = 0.0;
    std::int32_t style;
    COLORREF trackColour = 0x202020;
    std::int32_t dragging = 0;
    std::int32_t grabOffset = 0;

  private:
    int AxisStart() const { return Horizontal() ? absX : absY; }
    int AxisLength() const { return Horizontal() ? width : height; }
    void StorePosition();
    void Press(int x, int y, bool mayDrag);
};
