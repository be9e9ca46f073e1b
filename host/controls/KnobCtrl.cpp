/*
 * Turns mouse drags on a rotary control into changes of a bound float value. The press chooses the
 * mode: near the centre the drag is vertical, elsewhere it turns around the centre. Turning
 * accumulates in angle, which SyncAngle first aligns with the value, while the vertical mode works
 * from the value saved at the press.
 */
#include "host/controls/KnobCtrl.h"

#include "host/controls/ControlPlatform.h"
#include "host/controls/FaderCtrl.h"

#include <cmath>

namespace {
const float kPi = 3.14159274f;
} // namespace

CKnobCtrl::CKnobCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                     float* value_, std::uint16_t knobId, const char* caption_, COLORREF captionColour_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, value_), caption(caption_),
      captionColour(captionColour_)
{
    font = ControlCreateFont("Tahoma", 10, 400);
    if (SkinLoad(knob, knobId)) {
        width = knob.width;
        height = knob.height;
    }
}

CKnobCtrl::~CKnobCtrl()
{
    ControlDeleteFont(font);
    SkinFree(background);
    SkinFree(knob);
}

void CKnobCtrl::ResetBackground()
{
    SkinFree(background);
}

// Half the width, about 10 degrees, of the zone in which turning holds the default value.
float CKnobCtrl::DeadZone() const
{
    return hasDefault ? 0.174532935f : 0.0f;
}

// The inverse of the mapping in OnMouseMove. For range 0 to 1, default 0.5 and value 0.75, the
// angle is 4.451; that is past the default's 2.967, so the zone of 0.349 is added, giving 4.800.
void CKnobCtrl::SyncAngle()
{
    if (!value || maxValue == minValue)
        return;
    float g = DeadZone();
    float span = maxValue - minValue;
    angle = (*value - minValue) / span * (2.0f * kPi - 2.0f * g);
    if (hasDefault) {
        float e = ((2.0f * kPi - 2.0f * g) / span) * (defaultValue - minValue);
        if (e < angle)
            angle += 2.0f * g;
    }
}

// With a gap of pi/4 the line sweeps 270 degrees, from -225 at the minimum to 45 at the maximum.
float CKnobCtrl::IndicatorAngle() const
{
    if (!value || maxValue == minValue)
        return 0.0f;
    return (*value - minValue) / (maxValue - minValue) * 2.0f * (kPi - gapAngle) -
           (3.0f * kPi / 2.0f - gapAngle);
}

void CKnobCtrl::OnMouseDown(int x, int y, std::uint8_t)
{
    ControlSetCapture(hostWnd);
    SyncAngle();
    Draw();
    lastX = x - absX;
    lastY = y - absY;
    dragging = 1;
    int dx = lastX - width / 2;
    int dy = lastY - height / 2;
    // 64 is the square of an 8 pixel radius.
    verticalDrag = dx * dx + dy * dy < 64 ? 1 : 0;
    ControlSetCursor(verticalDrag ? ControlCursor::UpDown : ControlCursor::Hand);
    if (value)
        dragStartValue = *value;
}

void CKnobCtrl::OnMouseUp(int, int, std::uint8_t)
{
    dragging = 0;
    ControlReleaseCapture();
}

void CKnobCtrl::OnMouseMove(int x, int y)
{
    if (!dragging || !value || maxValue == minValue)
        return;
    float span = maxValue - minValue;
    int px = x - absX;
    int py = y - absY;
    if (verticalDrag) {
        // 128 pixels cover the full span, and upward raises the value. lastY stays at the press
        // point in this mode, so rounding does not build up.
        float v = dragStartValue + (float)(lastY - py) / 128.0f * span;
        if (v < minValue)
            v = minValue;
        if (v > maxValue)
            v = maxValue;
        if (hasDefault)
            v = ApplyDetent(v, defaultValue, maxValue);
        *value = v;
    } else {
        float cx = (float)width * 0.5f;
        float cy = (float)height * 0.5f;
        float ax = (float)lastX - cx, ay = (float)lastY - cy;
        float bx = (float)px - cx, by = (float)py - cy;
        float dot = ax * bx + ay * by;
        // Avoids dividing by zero; the last point is kept, so the next move is measured from it.
        if (dot == 0.0f)
            return;
        lastX = px;
        lastY = py;
        float theta = std::atan((ax * by - bx * ay) / dot);
        // With the default gap the factor is 4/3, so a 270 degree turn of the mouse covers the
        // whole range.
        angle += theta * kPi / (kPi - gapAngle);
        if (angle < 0.0f)
            angle = 0.0f;
        if (angle > 2.0f * kPi)
            angle = 2.0f * kPi;
        float g = DeadZone();
        float effective = angle;
        if (hasDefault) {
            float e = ((2.0f * kPi - 2.0f * g) / span) * (defaultValue - minValue);
            // Between e and e + 2g the result stays at e, which holds the default.
            if (angle > e)
                effective = std::fmax(e, angle - 2.0f * g);
        }
        *value = effective / (2.0f * kPi - 2.0f * g) * span + minValue;
    }
    Update(true, false);
    Draw();
    Blit();
}
