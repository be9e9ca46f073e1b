// Drawing of the display controls into the window's back buffer.
#include "host/controls/win/Gdi.h"

#include "host/controls/DisplayCtrls.h"

#include <vector>

// Paints the display controls into the back buffer at window coordinates, and leaves the copy to
// the screen to the callers. A missing back buffer makes each of them return at once. The zoom
// buttons and the level meter cut pieces out of a skin with a transparent colour, while the scope
// draws lines from its tap buffers.
void CZoomCtrl::Paint(int state)
{
    if (!backDC)
        return;
    gdi::FillSolid(backDC, absX, absY, absX + width, absY + height, bgColour);
    if (!skin.dc)
        return;
    // The skin holds four equal pieces: minus normal and lit, then plus normal and lit. State 1
    // picks pieces 1 and 2, state 2 picks 0 and 3, and other values pick 0 and 2.
    const int minus = state == 1 ? 1 : 0, plus = state == 2 ? 3 : 2;
    if (vertical) {
        int half = height / 2, piece = skin.height / 4;
        gdi::KeyedCopy(backDC, absX, absY, width, half, skin.dc, 0, minus * piece, skin.width, piece, kColourKey);
        // The second half takes the remainder, so an odd height of 21 is split into 10 and 11 with
        // no gap.
        gdi::KeyedCopy(backDC, absX, absY + half, width, height - half, skin.dc, 0, plus * piece, skin.width, piece,
                       kColourKey);
    } else {
        int half = width / 2, piece = skin.width / 4;
        gdi::KeyedCopy(backDC, absX, absY, half, height, skin.dc, minus * piece, 0, piece, skin.height, kColourKey);
        gdi::KeyedCopy(backDC, absX + half, absY, width - half, height, skin.dc, plus * piece, 0, piece, skin.height,
                       kColourKey);
    }
}

void CScopeCtrl::Draw()
{
    if (!backDC)
        return;
    gdi::FillSolid(backDC, absX, absY, absX + width, absY + height, 0x303030);
    const int centre = absY + height / 2;
    gdi::Line(backDC, absX, centre, absX + width, centre, 0x808080);
    std::vector<Point> points;
    points.reserve((size_t)width + 2);
    const COLORREF pens[2] = {0xa0a0ff, 0xffa0a0}; // right, then left on top
    for (int trace = 0; trace < 2; ++trace) {
        Trace(tap.buffers[1 - trace], points);
        if (points.empty())
            continue;
        HPEN pen = CreatePen(PS_SOLID, 1, pens[trace]);
        {
            // The inner block ends the selection before the pen is deleted.
            gdi::Select keep(backDC, pen);
            MoveToEx(backDC, points[0].x, points[0].y, nullptr);
            for (size_t i = 1; i < points.size(); ++i)
                LineTo(backDC, points[i].x, points[i].y);
        }
        DeleteObject(pen);
    }
}

void CVuCtrl::Draw()
{
    if (!backDC || !skin.dc || halfWidth <= 0)
        return;
    Layout l = ComputeLayout();
    if (l.lit > 0 && l.src > 0)
        gdi::KeyedCopy(backDC, absX, absY, l.lit, height, skin.dc, 0, 0, l.src, bitmapHeight, kColourKey);
    // The skin's left half is the lit bar and its right half the unlit one. With halfWidth 100 and
    // src 40, columns 0 to 39 are shown lit and 140 to 199 unlit.
    if (l.lit < width && halfWidth - l.src > 0)
        gdi::KeyedCopy(backDC, absX + l.lit, absY, width - l.lit, height, skin.dc, halfWidth + l.src, 0,
                       halfWidth - l.src, bitmapHeight, kColourKey);
    // The cap is the last capLen columns of the lit half, laid over the end of the lit part so
    // that the bar keeps its finished edge at any level.
    if (l.capLen > 0)
        gdi::KeyedCopy(backDC, absX + l.lit - l.capLen, absY, l.capLen, height, skin.dc, halfWidth - l.capLen, 0,
                       l.capLen, bitmapHeight, kColourKey);
}

void CSplitCtrl::Draw()
{
    if (backDC && visible)
        gdi::FillSolid(backDC, absX, absY, absX + width, absY + height, 0x3c3c3c);
}

void CImageCtrl::Draw()
{
    if (!backDC)
        return;
    gdi::FillSolid(backDC, absX, absY, absX + width, absY + height, 0x303030);
    if (picture.dc)
        BitBlt(backDC, absX, absY, width, height, picture.dc, 0, 0, SRCCOPY);
}
