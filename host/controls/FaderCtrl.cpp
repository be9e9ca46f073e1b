/*
 * Turns mouse drags into a value and an optional range amount, both written straight through
 * pointers held by the control. A press stores the starting value, range, position and grabbed
 * zone, and a move works from that stored state rather than from the previous move, until release
 * clears the drag flag. ZoneAt repeats the horizontal length formula of ThumbPlace, so the two
 * have to change together.
 */
#include "host/controls/FaderCtrl.h"

#include "host/controls/ControlPlatform.h"

#include <cmath>

// With a detent at 0.5 and a maximum of 1, 0.53 becomes 0.5724 - 0.08 = 0.4924 and snaps to 0.5,
// while 1 stays 1. Values at or below the detent pass unchanged.
float ApplyDetent(float v, float detentValue, float maxValue)
{
    if (v > detentValue) {
        v = v * 1.08f - maxValue * 0.08f;
        if (v < detentValue)
            v = detentValue;
    }
    return v;
}

// The caption pointer is kept, not copied, so its text has to outlive the control.
CFaderCtrl::CFaderCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                       float* value_, std::uint16_t thumbId, const char* caption_, unsigned captionFormat_,
                       COLORREF captionColour_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, value_), caption(caption_),
      captionFormat(captionFormat_), captionColour(captionColour_)
{
    font = ControlCreateFont("Tahoma", 10, 400);
    SkinLoad(thumb, thumbId);
    thumbWidth = thumb.width;
    thumbHeight = thumb.height;
}

CFaderCtrl::~CFaderCtrl()
{
    ControlDeleteFont(font);
    SkinFree(background);
    SkinFree(thumb);
    SkinFree(positiveRange);
    SkinFree(negativeRange);
}

void CFaderCtrl::SetRangeBitmaps(std::uint16_t positiveId, std::uint16_t negativeId)
{
    SkinFree(positiveRange);
    SkinFree(negativeRange);
    SkinLoad(positiveRange, positiveId);
    SkinLoad(negativeRange, negativeId);
}

void CFaderCtrl::ResetBackground()
{
    SkinFree(background);
}

float CFaderCtrl::Fraction() const
{
    if (!value || maxValue == minValue)
        return 0.0f;
    return (*value - minValue) / (maxValue - minValue);
}

int CFaderCtrl::ThumbTop() const
{
    constexpr int kTextLine = 12;
    bool text = (caption && caption[0]) || valueText[0];
    // Height 40 and thumb 16 give 12 + (28 - 16) / 2 = 18 with a text. Too little room below the
    // text centres the thumb over the full height.
    if (!text || height - kTextLine < thumbHeight)
        return (height - thumbHeight) / 2;
    return kTextLine + (height - kTextLine - thumbHeight) / 2;
}

void CFaderCtrl::ThumbPlace(int* x, int* y, int* length) const
{
    float r = rangeValue ? *rangeValue : 0.0f;
    float f = Fraction();
    if (vertical) {
        int track = height - thumbHeight;
        int l = thumbHeight + (int)(track * r);
        *length = l;
        *x = absX + (width - thumbWidth) / 2;
        *y = height - (int)(track * f - absY) - l;
    } else {
        int track = width - thumbWidth;
        *length = thumbWidth + (int)(track * std::fabs(r));
        *x = (int)(track * f + absX);
        *y = absY + ThumbTop();
    }
}

int CFaderCtrl::ZoneAt(int x) const
{
    if (!rangeEditable || !rangeValue)
        return 1;
    int track = width - thumbWidth;
    float r = *rangeValue;
    int l = thumbWidth + (int)(std::fabs(r) * track);
    int x0 = (int)(track * Fraction()) + absX;
    // A bar of length 100 starting at 10 has e = 5: below 17 is the low end, above 103 the high
    // end. The low end is tested first and wins where a short bar makes them overlap.
    int e = l / 20;
    if (x < x0 + e + 2)
        return 0;
    if (x > x0 - e + l - 2)
        return 2;
    return 1;
}

void CFaderCtrl::OnMouseDown(int x, int y, std::uint8_t)
{
    if (!value)
        return;
    ControlSetCapture(hostWnd);
    dragging = 1;
    dragStartX = x;
    dragStartY = y;
    dragStartValue = *value;
    if (rangeValue)
        dragStartRange = *rangeValue;
    dragZone = ZoneAt(x);
}

void CFaderCtrl::OnMouseUp(int, int, std::uint8_t)
{
    dragging = 0;
    ControlReleaseCapture();
}

void CFaderCtrl::OnMouseMove(int x, int y)
{
    ControlSetCursor(ControlCursor::Hand);
    if (!dragging || !value)
        return;
    float span = maxValue - minValue;
    int track = vertical ? height - thumbHeight : width - thumbWidth;
    if (track <= 0)
        return; // a thumb as long as the fader leaves nothing to drag
    int dx = x - dragStartX;
    bool moveValue = dragZone == 1;
    if (rangeValue && dragZone != 1) {
        float step = (float)dx / (float)track;
        float r = *rangeValue;
        if (r >= 0.0f) {
            if (dragZone == 2) {
                r = dragStartRange + step;
            } else {
                // The value rises by as much as the range shrinks, so the high end stays put:
                // fraction 0.2 with range 0.5, dragged by 0.1, gives 0.3 and 0.4, still ending at
                // 0.7.
                r = dragStartRange - step;
                moveValue = true;
            }
        } else {
            // Below zero the signs turn round, so that a drag still lengthens or shortens the bar
            // the same way.
            if (dragZone == 2) {
                r = dragStartRange - step;
            } else {
                r = dragStartRange + step;
                moveValue = true;
            }
        }
        if (dragStartRange == 0.0f) {
            r = std::fabs(r);
            moveValue = true;
            dragStartRange = r;
        } else if (r * dragStartRange <= 0.0f) {
            // The range crossed zero: the other end is dragged from here on.
            moveValue = false;
            dragZone = dragZone == 0 ? 2 : 0;
            dragStartX = x;
            dragStartY = y;
            dragStartValue = *value;
            dragStartRange = r;
        }
        if (r < -1.0f)
            r = -1.0f;
        if (r > 1.0f)
            r = 1.0f;
        *rangeValue = r;
    }
    if (moveValue) {
        if (vertical)
            *value = dragStartValue + ((float)(dragStartY - y) / (float)track) * span;
        else
            *value = dragStartValue + ((float)dx / (float)track) * span;
    }
    // Works on a value just recomputed from the press, so successive moves do not stretch it again
    // and again.
    if (detent && dragZone == 1)
        *value = ApplyDetent(*value, detentValue, maxValue);
    if (rangeValue) {
        float r = *rangeValue;
        if (r > 0.0f && r < 0.03f)
            *rangeValue = r = 0.0f;
        if (*value < minValue)
            *value = minValue;
        // The bar must end within the span: on 0..1 a range of 0.3 holds the value to 0.7.
        float top = maxValue - span * std::fabs(r);
        if (*value > top)
            *value = top;
    }
    Update(true, true);
}
