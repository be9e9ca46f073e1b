/*
 * Scrolls a range of units by moving a thumb measured in pixels. The thumb's offset from the end
 * of the first arrow, thumbPos, leads; the whole unit in position and in the bound float is
 * derived from it. SetRange sets the scale between the two and must come before SetPos has an
 * effect. Presses, drags and the wheel move thumbPos, clamp it, store the unit and then call
 * onChange, while SetRange and SetPos change the position without that call.
 */
#include "host/controls/ScrollbarCtrl.h"

#include "host/controls/ControlPlatform.h"

#include <cmath>

namespace {
// Length of one arrow along the bar, in pixels; the track is what two of them leave.
const int kArrow = 20;
} // namespace

CScrollbarCtrl::CScrollbarCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_,
                               int height_, int orientation_, int style_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr), orientation(orientation_),
      style(style_)
{
    if (style == 2) {
        trackColour = 0x202020;
        SkinLoad(thumbSkin, Horizontal() ? 174 : 176);
        SkinLoad(arrowSkin, Horizontal() ? 175 : 177);
    }
}

CScrollbarCtrl::~CScrollbarCtrl()
{
    SkinFree(thumbSkin);
    SkinFree(arrowSkin);
}

double CScrollbarCtrl::MaxThumbPos() const
{
    // A bar of 200 with a thumb of 40 gives 200 - 40 - 40 = 120. On a very short bar the result is
    // negative, so callers clamp to this maximum first and to zero last.
    return (double)(AxisLength() - 2 * kArrow - thumbLength);
}

bool CScrollbarCtrl::CanScroll() const
{
    // A range below one unit or no track leaves nothing to scroll (and nothing to divide by).
    return totalUnits >= 1 && pixelsPerUnit > 0.0;
}

void CScrollbarCtrl::StorePosition()
{
    // A thumb placed at a whole unit may divide to a hair below it: that is still the unit.
    position = CanScroll() ? (std::int32_t)(thumbPos / pixelsPerUnit + 1e-6) : 0;
    if (value)
        *value = (float)position;
}

void CScrollbarCtrl::SetRange(int total, int visibleCount)
{
    // The thumb keeps its pixel offset, so the unit follows the new scale: offset 80 is unit 50 at
    // 1.6 pixels per unit and unit 100 at 0.8.
    totalUnits = total;
    visibleUnits = visibleCount;
    double track = (double)(AxisLength() - 2 * kArrow);
    if (total >= 1 && track > 0.0) {
        // With a bar of 200, 100 units and 25 visible, the track is 160, the thumb 160 * 25 / 100
        // = 40 and a unit 1.6 pixels. The largest offset, 120, is then unit 75, which shows the
        // last 25.
        double length = track * visibleCount / total;
        // Capped before the cast, since converting a double outside the integer's range is
        // undefined.
        thumbLength = length < 1e9 ? (std::int32_t)length : 1000000000;
        pixelsPerUnit = track / total;
    } else {
        thumbLength = 0;
        pixelsPerUnit = 0.0;
    }
    double m = MaxThumbPos();
    if (thumbPos > m)
        thumbPos = m;
    if (thumbPos < 0.0)
        thumbPos = 0.0;
    // A long range still leaves a thumb that can be grabbed. The longer thumb has less room to
    // move, so SetPos clamps again with the final length.
    if (thumbLength < 10)
        thumbLength = 10;
    SetPos(CanScroll() ? thumbPos / pixelsPerUnit : 0.0);
}

void CScrollbarCtrl::SetPos(double units)
{
    // NaN would pass both comparisons below unclamped and reach the integer cast, so a value that
    // is not finite goes to the start.
    thumbPos = CanScroll() && std::isfinite(units) ? units * pixelsPerUnit : 0.0;
    double m = MaxThumbPos();
    if (thumbPos > m)
        thumbPos = m;
    if (thumbPos < 0.0)
        thumbPos = 0.0;
    StorePosition();
    if (visible)
        Draw();
}

void CScrollbarCtrl::Draw()
{
    if (active)
        Paint(kNormal, 0, 2);
}

void CScrollbarCtrl::Press(int x, int y, bool mayDrag)
{
    if (!active || visibleUnits > totalUnits)
        return;
    // The capture keeps moves and the release coming when the pointer leaves the window during a
    // drag.
    if (mayDrag)
        ControlSetCapture(hostWnd);
    int p = Horizontal() ? x : y;
    int abs = AxisStart();
    int length = AxisLength();
    double start = abs + kArrow + thumbPos;
    double end = start + thumbLength;
    // Frames 0 and 1 belong to the first arrow, 2 and 3 to the second; the odd one is the lit
    // look.
    int thumbLook = kNormal, first = 0, second = 2;
    if (start < p && p < end) {
        if (mayDrag) {
            dragging = 1;
            // The offset includes the bar's start and the arrow, so a move only subtracts it: a
            // press at 160 with thumbPos 30 stores 130, and a move to 170 gives 40.
            grabOffset = (std::int32_t)(p - thumbPos);
        }
        thumbLook = kHighlighted;
    } else if (p < start) {
        if (p < abs + kArrow) {
            thumbPos -= pixelsPerUnit;
            first = 1;
        } else {
            // A press on the track moves by one page, the number of visible units.
            thumbPos -= visibleUnits * pixelsPerUnit;
        }
        if (thumbPos < 0.0)
            thumbPos = 0.0;
    } else if (p > end) {
        if (p >= abs + length) {
            // beyond the bar: the thumb stays
        } else if (p > abs + length - kArrow) {
            thumbPos += pixelsPerUnit;
            second = 3;
        } else {
            thumbPos += visibleUnits * pixelsPerUnit;
        }
        double m = MaxThumbPos();
        if (thumbPos > m)
            thumbPos = m;
        if (thumbPos < 0.0)
            thumbPos = 0.0;
    }
    StorePosition();
    // Called even when the unit stayed the same, as on a press on the thumb. The position and the
    // bound float are already up to date.
    if (onChange)
        onChange(this);
    Paint(thumbLook, first, second);
}

void CScrollbarCtrl::OnMouseDown(int x, int y, std::uint8_t)
{
    Press(x, y, true);
}

void CScrollbarCtrl::OnDoubleClick(int x, int y)
{
    // A second click for the arrows and the track; no release follows a double click, so it
    // starts no drag and takes no capture.
    Press(x, y, false);
}

void CScrollbarCtrl::OnMouseMove(int x, int y)
{
    if (!active || visibleUnits > totalUnits)
        return;
    int p = Horizontal() ? x : y;
    int abs = AxisStart();
    int length = AxisLength();
    if (dragging) {
        thumbPos = p - grabOffset;
        double m = MaxThumbPos();
        if (thumbPos > m)
            thumbPos = m;
        if (thumbPos < 0.0)
            thumbPos = 0.0;
        std::int32_t now = CanScroll() ? (std::int32_t)(thumbPos / pixelsPerUnit) : 0;
        // Moves within one unit shift the thumb on screen but are not reported.
        if (now != position) {
            StorePosition();
            if (onChange)
                onChange(this);
        }
    }
    double start = abs + kArrow + thumbPos;
    double end = start + thumbLength;
    int thumbLook = kNormal, first = 0, second = 2;
    // During a drag the thumb stays lit and the arrows unlit, wherever the pointer is.
    if (p < abs + kArrow && !dragging)
        first = 1;
    else if ((start < p && p < end) || dragging)
        thumbLook = kHighlighted;
    else if (abs + length - kArrow < p && p < abs + length)
        second = 3;
    Paint(thumbLook, first, second);
}

void CScrollbarCtrl::OnMouseUp(int, int, std::uint8_t)
{
    dragging = 0;
    ControlReleaseCapture();
}

void CScrollbarCtrl::OnMouseWheel(int x, int y, int wheel)
{
    if (!active || visibleUnits > totalUnits)
        return;
    if (Horizontal() ? x >= absX + width : y >= absY + height)
        return;
    // A vertical bar goes down on a negative wheel value, a horizontal one right on a positive
    // value. Only the sign counts: each call moves one unit.
    bool forward = Horizontal() ? wheel > 0 : wheel < 0;
    if (forward) {
        thumbPos += pixelsPerUnit;
        double m = MaxThumbPos();
        if (thumbPos > m)
            thumbPos = m;
        if (thumbPos < 0.0)
            thumbPos = 0.0;
    } else {
        thumbPos -= pixelsPerUnit;
        if (thumbPos < 0.0)
            thumbPos = 0.0;
    }
    StorePosition();
    if (onChange)
        onChange(this);
    Draw();
}

void CScrollbarCtrl::OnMouseLeave()
{
    // Takes away the highlight that the last move left.
    if (visible)
        Draw();
}

void CScrollbarCtrl::OnSize(int cx, int cy)
{
    width = cx;
    height = cy;
    // The track length changed, so the thumb length and the scale are worked out again from the
    // same range.
    SetRange(totalUnits, visibleUnits);
    if (visible)
        Draw();
}
