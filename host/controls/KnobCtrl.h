// A rotary knob with a drawn indicator line, dragged vertically (press near the centre) or
// around its centre.
#pragma once

#include "host/controls/Control.h"

class CKnobCtrl : public CControl {
  public:
    CKnobCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, float* value,
              std::uint16_t knobId, const char* caption, COLORREF captionColour);
    ~CKnobCtrl() override;

    void Draw() override;
    void OnMouseMove(int x, int y) override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;

    void ResetBackground();
    // Brings `angle` in step with the value.
    void SyncAngle();
    // Angle of the indicator line for the value (radians, screen orientation).
    float IndicatorAngle() const;

    const char* caption;
    COLORREF captionColour;
    COLORREF textBgColour = kPanelBackground;
    HFONT font = nullptr;
    COLORREF valueTextColour = 0xffffff;
    std::uint8_t hasDefault = 0;
    float defaultValue = 0.0f;
    float dragStartValue = 0.0f;
    std::uint8_t verticalDrag = 0;
    SkinImage background;
    SkinImage knob;
    int lastX = 0;
    int lastY = 0;
    std::uint8_t dragging = 0;
    float gapAngle = 0.785398185f;
    float angle = 0.0f;

  private:
    float DeadZone() const;
};
