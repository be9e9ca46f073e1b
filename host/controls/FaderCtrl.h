// A linear fader, horizontal or vertical, with an optional range bar and an optional detent.
#pragma once

#include "host/controls/Control.h"

class CFaderCtrl : public CControl {
  public:
    CFaderCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, float* value,
               std::uint16_t thumbId, const char* caption, unsigned captionFormat, COLORREF captionColour);
    ~CFaderCtrl() override;

    void Draw() override;
    void OnMouseMove(int x, int y) override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;

    void SetRangeBitmaps(std::uint16_t positiveId, std::uint16_t negativeId);
    void ResetBackground();

    // The value's fraction of the span, 0 when the span is empty.
    float Fraction() const;
    // Thumb placement along the axis in window coordinates: start and length.
    void ThumbPlace(int* x, int* y, int* length) const;
    // A horizontal fader with a caption or a value text keeps its thumb and groove below the text
    // line, so that both stay readable wherever the thumb stands: the thumb's top in the control.
    int ThumbTop() const;
    // Zone a press at window x would grab: 0 low end of the range bar, 1 thumb, 2 high end.
    int ZoneAt(int x) const;

    COLORREF grooveColour = 0;
    const char* caption;
    unsigned captionFormat;
    COLORREF captionColour;
    std::uint8_t vertical = 0;
    HFONT font = nullptr;
    unsigned valueTextFormat = 10;
    COLORREF valueTextColour = 0xffffff;
    SkinImage positiveRange;
    SkinImage negativeRange;
    std::uint8_t detent = 0;
    float detentValue = 0.0f;
    float dragStartValue = 0.0f;
    float* rangeValue = nullptr;
    int dragZone = 1;
    float dragStartRange = 0.0f;
    std::uint8_t rangeEditable = 0;
    SkinImage background;
    SkinImage thumb;
    int thumbWidth = 0;
    int thumbHeight = 0;
    int dragStartX = 0;
    int dragStartY = 0;
    std::uint8_t dragging = 0;
};

// The detent rule shared by faders, knobs and switch-faders: above the detent the travel is
// stretched so that a short stretch above it snaps to it and the top still reaches maxValue.
float ApplyDetent(float value, float detentValue, float maxValue);
