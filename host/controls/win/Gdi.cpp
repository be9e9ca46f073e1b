/*
 * These helpers fill, write text, copy bitmaps and draw lines on a device context, and return
 * without drawing when it is null. Text and StretchCopy put back the modes they change, while
 * FillSolid and Line delete the brush or pen they create, so callers can share one context between
 * them.
 */
#include "host/controls/win/Gdi.h"

namespace gdi {

void FillSolid(HDC dc, int left, int top, int right, int bottom, COLORREF colour)
{
    if (!dc)
        return;
    RECT r{left, top, right, bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void Text(HDC dc, const char* text, RECT rect, HFONT font, COLORREF colour, UINT format)
{
    if (!dc || !text || !text[0])
        return;
    Select f(dc, font);
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, colour);
    DrawTextA(dc, text, -1, &rect, format);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

void KeyedCopy(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, COLORREF key)
{
    if (!dst || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return;
    TransparentBlt(dst, x, y, w, h, src, sx, sy, sw, sh, key);
}

void StretchCopy(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh)
{
    if (!dst || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return;
    // COLORONCOLOR drops surplus rows and columns when shrinking, where the default mode would AND
    // them together and darken the picture.
    int oldMode = SetStretchBltMode(dst, COLORONCOLOR);
    StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, SRCCOPY);
    SetStretchBltMode(dst, oldMode);
}

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour)
{
    if (!dc)
        return;
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    {
        // The inner scope deselects the pen first, since GDI cannot delete a selected pen.
        Select p(dc, pen);
        MoveToEx(dc, x1, y1, nullptr);
        LineTo(dc, x2, y2);
    }
    DeleteObject(pen);
}

} // namespace gdi
