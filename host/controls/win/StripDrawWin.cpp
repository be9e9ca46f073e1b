// Drawing of the strip's selectors, pattern cells, LEDs, keyboard, XY pad, EQ curve and loop view.
#include "host/controls/win/Gdi.h"

#include "host/controls/ArpeggiatorCtrl.h"
#include "host/controls/ControlPlatform.h"
#include "host/controls/CreatorCtrl.h"
#include "host/controls/FilterCtrl.h"
#include "host/controls/KeyboardExCtrl.h"
#include "host/controls/PatternSelCtrl.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/WaveCtrl.h"
#include "host/controls/win/Gdi.h"

#include "common/BoundedText.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"

#include <algorithm>
#include <vector>

namespace {

// One polyline in a 1-pixel pen.
void Polyline(HDC dc, const std::vector<POINT>& points, COLORREF colour)
{
    // A polyline needs two points, so an empty or single-point curve draws nothing.
    if (!dc || points.size() < 2)
        return;
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    {
        gdi::Select p(dc, pen);
        ::Polyline(dc, points.data(), (int)points.size());
    }
    DeleteObject(pen);
}

// The title band over a row of cells.
void TitleBand(CControl& c, COLORREF fill, const char* title, COLORREF colour, HFONT font)
{
    // The band is 12 pixels high and the selectors start their cells at 14, which leaves a gap of
    // two rows.
    gdi::FillSolid(c.backDC, c.absX, c.absY, c.absX + c.width, c.absY + 12, fill);
    if (title)
        gdi::Text(c.backDC, title, RECT{c.absX, c.absY, c.absX + c.width, c.absY + 12}, font, colour,
                  DT_CENTER | DT_SINGLELINE | DT_VCENTER);
}

} // namespace

// Covers the whole w by h area either way, so what the previous paint left in the buffer is gone
// before new lines are drawn.
void ComposedPicture::PaintBackground(int w, int h, COLORREF fill)
{
    if (!buffer.dc)
        return;
    if (background.dc)
        gdi::StretchCopy(buffer.dc, 0, 0, w, h, background.dc, 0, 0, background.width, background.height);
    else
        gdi::FillSolid(buffer.dc, 0, 0, w, h, fill);
}

void CSwitchSelectorCtrl::Draw()
{
    if (!value || !backDC)
        return;
    TitleBand(*this, fillColour, title, titleColour, font);
    for (int i = 0; i < cellCount; ++i) {
        int x = absX + i * cellWidth, y = absY + 14;
        // The frames lie side by side in one picture: with cellWidth 20, frame 2 is read from x
        // 40. Pixels in the key colour are skipped, and what was in the back buffer shows through
        // there.
        gdi::KeyedCopy(backDC, x, y, cellWidth, cellHeight, cells.dc, CellFrame(i) * cellWidth, 0, cellWidth,
                       cellHeight, kColourKey);
        gdi::Text(backDC, CellLabel(i), RECT{x, y, x + cellWidth, y + cellHeight}, font, labelColour,
                  DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
}

void CPresetSelectorCtrl::Draw()
{
    if (!value || !backDC)
        return;
    TitleBand(*this, fillColour, title, titleColour, font);
    for (int i = 0; i < slotCount; ++i) {
        int x = absX + i * cellWidth, y = absY + 14;
        int frame = ButtonFrame(i);
        gdi::KeyedCopy(backDC, x, y, cellWidth, cellHeight, buttons.dc, frame * cellWidth, 0, cellWidth,
                       cellHeight, kColourKey);
        // A slot showing frame 0 gets no number.
        if (frame == 0)
            continue;
        char n[8];
        FormatText(n, "%i", i + 1);
        gdi::Text(backDC, n, RECT{x, y, x + cellWidth, y + cellHeight}, font, numberColour,
                  DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
}

void CSelectorCtrl::Draw()
{
    if (!backDC || !visible)
        return;
    // The skin has three rows: row 1 when zone 0 is pressed, row 2 for zone 1 and row 0 otherwise.
    int row = pressedZone == 0 ? 1 : (pressedZone == 1 ? 2 : 0);
    int fh = frameHeight, sw = skin.width;
    SkinImage& look = composed[row];
    // Each row's look is composed the first time it is needed and then reused. It keeps the size
    // and colours of that moment, so a change to either needs the composed picture freed first.
    if (!look.dc && skin.dc && fh > 0 && SkinCreate(look, backDC, width, height)) {
        HDC d = look.dc;
        gdi::FillSolid(d, 0, 0, width, height, bgColour);
        // The two 48-pixel ends keep their width and the middle takes up the difference: a width
        // of 200 from a skin 150 wide stretches 54 pixels to 104. The middle comes from row 0 in
        // each look, so just the ends show a press. At a width of 96 or less KeyedCopy skips the
        // middle.
        gdi::KeyedCopy(d, 0, 0, 48, height, skin.dc, 0, row * fh, 48, fh, kColourKey);
        gdi::KeyedCopy(d, 48, 0, width - 96, height, skin.dc, 48, 0, sw - 96, fh, kColourKey);
        gdi::KeyedCopy(d, width - 48, 0, 48, height, skin.dc, sw - 48, row * fh, 48, fh, kColourKey);
    }
    if (look.dc)
        BitBlt(backDC, absX, absY, width, height, look.dc, 0, 0, SRCCOPY);
    char middle[512];
    MiddleText(middle, (int)sizeof(middle));
    // The text stays 5 pixels clear of both end zones, and is cut with an ellipsis if it does not
    // fit.
    gdi::Text(backDC, middle, RECT{absX + zoneWidth + 5, absY, absX + width - zoneWidth - 5, absY + height}, font,
              textColour, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

void CLabelCtrl::Draw()
{
    if (!backDC || !visible)
        return;
    if (fillColour == kNoColour) {
        // Without a fill colour, the first call saves what lies under the label, and later calls
        // put it back to erase the old text. The surroundings must therefore be painted before the
        // label is first drawn, and a later change behind it is not picked up.
        if (!background.dc && SkinCreate(background, backDC, width, height))
            BitBlt(background.dc, 0, 0, width, height, backDC, absX, absY, SRCCOPY);
        if (background.dc)
            BitBlt(backDC, absX, absY, width, height, background.dc, 0, 0, SRCCOPY);
    } else {
        gdi::FillSolid(backDC, absX, absY, absX + width, absY + height, fillColour);
    }
    gdi::Text(backDC, text, RECT{absX + 5, absY, absX + width - 10, absY + height}, font, textColour,
              DT_LEFT | DT_SINGLELINE | DT_VCENTER);
}

void CLabelMenuCtrl::Draw()
{
    if (!backDC)
        return;
    gdi::FillSolid(backDC, absX, absY, absX + boxWidth, absY + height, fillColour);
    if (!visible)
        return;
    int x0 = absX + width - boxWidth;
    if (skin.dc) {
        // The box is made of the skin's left part and its last 8 pixels, so a box narrower than
        // the skin still gets its right edge.
        gdi::KeyedCopy(backDC, x0, absY, boxWidth - 8, height, skin.dc, 0, 0, boxWidth - 8, height, kColourKey);
        gdi::KeyedCopy(backDC, x0 + boxWidth - 8, absY, 8, height, skin.dc, skinWidth - 8, 0, 8, height, kColourKey);
    }
    const char* item = ChosenItem();
    // With no chosen item the label is left out too, not just the item's text.
    if (!item)
        return;
    gdi::Text(backDC, item, RECT{x0, absY, absX + width - 6, absY + height}, font, itemColour,
              DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    gdi::Text(backDC, label, RECT{absX, absY, x0, absY + height}, font, labelColour,
              DT_LEFT | DT_SINGLELINE | DT_VCENTER);
}

void CPatternSelCtrl::PaintCell(int cell, int frame, COLORREF colour)
{
    if (!backDC || !visible || !cells.dc)
        return;
    if (!rowCache.dc && !SkinCreate(rowCache, backDC, kPatternCount * cellWidth, cellHeight))
        return;
    int cx = cell * cellWidth;
    // A cell is composed again only when its frame or text colour differs from the cached pair. A
    // change of font, cell background or skin is not noticed here, so the cached values must be
    // reset for it to show. They must also match no real request while rowCache is new, or an
    // unpainted cell would be copied.
    if (cachedFrame[cell] != frame || cachedColour[cell] != colour) {
        gdi::FillSolid(rowCache.dc, cx, 0, cx + cellWidth, cellHeight, cellBackground);
        gdi::KeyedCopy(rowCache.dc, cx, 0, cellWidth, cellHeight, cells.dc, frame * cellWidth, 0, cellWidth,
                       cellHeight, kColourKey);
        char n[8];
        FormatText(n, "%i", cell + 1);
        gdi::Text(rowCache.dc, n, RECT{cx, 0, cx + cellWidth, cellHeight}, font, colour,
                  DT_CENTER | DT_SINGLELINE | DT_VCENTER);
        cachedFrame[cell] = frame;
        cachedColour[cell] = colour;
    }
    BitBlt(backDC, absX + cx, absY + rowTop, cellWidth, cellHeight, rowCache.dc, cx, 0, SRCCOPY);
}

void CStepLedCtrl::PaintRow()
{
    if (backDC && visible)
        gdi::FillSolid(backDC, absX, absY, absX + width, absY + height, fillColour);
}

void CStepLedCtrl::PaintLed(int i, int frame)
{
    if (!backDC || !visible || !leds.dc)
        return;
    // The whole LED picture is laid over the fill colour once. After that an LED is a single
    // opaque copy, which replaces the previous frame without clearing. A later change of
    // fillColour needs ledCache freed.
    if (!ledCache.dc) {
        if (!SkinCreate(ledCache, backDC, leds.width, leds.height))
            return;
        gdi::FillSolid(ledCache.dc, 0, 0, leds.width, leds.height, fillColour);
        gdi::KeyedCopy(ledCache.dc, 0, 0, leds.width, leds.height, leds.dc, 0, 0, leds.width, leds.height,
                       kColourKey);
    }
    BitBlt(backDC, absX + i * ledWidth, absY, ledWidth, ledHeight, ledCache.dc, frame * ledWidth, 0, SRCCOPY);
}

// Builds the keyboard in the buffer: the normal picture, the dimmed parts outside the range,
// pressed white keys, then pressed black keys on top. One final copy to the back buffer keeps
// half-drawn states out of it.
void CKeyboardExCtrl::Draw()
{
    HDC b = buffer.dc;
    if (!b || !backDC || !normal.dc)
        return;
    int wh = WhiteHeight(), bh = BlackHeight();
    BitBlt(b, 0, 0, width, height, normal.dc, scrollX, 0, SRCCOPY);
    if (rangeLow > 0) {
        // RangeX gives a place on the unscrolled keyboard, so scrollX is taken off. Everything
        // left of the range comes from the dimmed picture at the same source offset.
        int right = std::min(RangeX(rangeLow) - scrollX, width);
        if (right > 0)
            BitBlt(b, 0, 0, right, height, dimmed.dc, scrollX, 0, SRCCOPY);
    }
    if (rangeHigh < 128) {
        // When the range ends left of the view, the start is held at 0 and the whole width is
        // dimmed. A rangeHigh of 128 means no upper limit.
        int left = RangeX(rangeHigh) - scrollX;
        if (left < 0)
            left = 0;
        if (width - left > 0)
            BitBlt(b, left, 0, width - left, height, dimmed.dc, scrollX + left, 0, SRCCOPY);
    }
    std::vector<int> shown = ShownKeys();
    auto held = [&](int k) { return std::find(shown.begin(), shown.end(), k) != shown.end(); };
    for (int key : shown) {
        // White keys are handled here and black ones in the second loop, because a pressed white
        // key would otherwise paint over a pressed black key beside it.
        if (key < 0 || key > 127 || IsBlack(key))
            continue;
        HDC src = Dimmed(key) ? pressedDimmed.dc : pressedSkin.dc;
        int x = KeyX(key) - scrollX;
        if (x + 20 < 0 || x > width)
            continue;
        // Key 36 has its own picture at source x 0, and the other white keys share the one at 20.
        BitBlt(b, x, 0, 20, wh, src, key == 36 ? 0 : 20, 0, SRCCOPY);
        int w = WhiteIndex(key);
        // The neighbours' black keys go back over the pressed white key.
        if (key == 127) {
            // Key 127 is the highest, so it has no black key on its right, and just the left one
            // is restored.
            BitBlt(b, x, 0, 8, bh, src, 137, 0, SRCCOPY);
            continue;
        }
        // The black key picture, 15 pixels wide at source x 130, is split over two white keys: its
        // left 7 pixels lie on this key's right edge, and its right 8 pixels (from 137) on the
        // left edge of the next. White keys 2 and 6 have no black key to their right, and 0 and 3
        // none to their left.
        if (w != 2 && w != 6)
            BitBlt(b, x + 13, 0, 7, bh, src, 130, 0, SRCCOPY);
        if (w != 0 && w != 3)
            BitBlt(b, x, 0, 8, bh, src, 137, 0, SRCCOPY);
    }
    for (int key : shown) {
        if (key < 0 || key > 127 || !IsBlack(key))
            continue;
        HDC src = Dimmed(key) ? pressedDimmed.dc : pressedSkin.dc;
        // A pressed black key's picture also shows the white keys beside it, so it depends on
        // whether they are held: source x is 55 for neither, 85 for the lower, 115 for the upper
        // and 145 for both.
        int sx = held(key - 1) ? 85 : 55;
        if (held(key + 1))
            sx += 60;
        BitBlt(b, KeyX(key) - scrollX, 0, 15, bh, src, sx, 0, SRCCOPY);
    }
    BitBlt(backDC, absX, absY, width, height, b, 0, 0, SRCCOPY);
}

void CCreatorCtrl::PaintBackground()
{
    if (!backDC)
        return;
    if (background.dc) {
        gdi::StretchCopy(backDC, absX, absY, width, height, background.dc, 0, 0, background.width, background.height);
        return;
    }
    // Without a picture the colours come from the owner's tag, so odd and even strips differ. The
    // owner must be set and be a CControl.
    CControl* strip = static_cast<CControl*>(owner);
    gdi::FillSolid(backDC, absX, absY, absX + width, absY + height, (strip->tag & 1) ? 0x363636 : 0x4c4238);
    // A faint grid: the pad's centre lines and quarters.
    HPEN pen = CreatePen(PS_SOLID, 1, (strip->tag & 1) ? 0x404040 : 0x574c41);
    {
        gdi::Select p(backDC, pen);
        // Three lines each way: a pad 200 wide gets them at 50, 100 and 150.
        for (int i = 1; i < 4; ++i) {
            int x = absX + width * i / 4, y = absY + height * i / 4;
            MoveToEx(backDC, x, absY, nullptr);
            LineTo(backDC, x, absY + height);
            MoveToEx(backDC, absX, y, nullptr);
            LineTo(backDC, absX + width, y);
        }
    }
    DeleteObject(pen);
}

void CCreatorCtrl::PaintBall(int index, const CBall& ball)
{
    // Balls from index 3 on share the last skin.
    const SkinImage& s = ballSkins[index < 3 ? index : 3];
    if (!backDC || !s.dc)
        return;
    int l = 0, t = 0;
    // BallPlace has to return back buffer coordinates, because absX and absY are not added here.
    BallPlace(ball.x, ball.y, &l, &t);
    gdi::KeyedCopy(backDC, l, t, ballWidth, ballHeight, s.dc, 0, 0, s.width, s.height, kColourKey);
}

void CFilterCtrl::Paint()
{
    HDC b = picture.buffer.dc;
    if (!b || !backDC)
        return;
    int w = width, h = height, half = h / 2;
    HFONT font = picture.font;
    picture.PaintBackground(w, h, (instrument->tag & 1) ? 0x303030 : 0x463c32);
    gdi::Line(b, 0, half, w, half, 0x606060);
    static const char* const labels[3] = {"LP", "BP", "HP"};
    // A COLORREF holds blue, green, red from the high byte down, so 0xa06400 is mostly blue, with
    // red 0.
    static const COLORREF dark[3] = {0xa06400, 0x008c8c, 0xa0008c};
    static const COLORREF bright[3] = {0xffa000, 0x00f0ff, 0xff00f0};
    // The curves have one point per pixel column and stop at the shorter of the width and the
    // response. Each bandY row is read up to the same n, so it must be at least as long.
    int n = std::min(w, (int)response.size());
    std::vector<POINT> points((size_t)(n > 0 ? n : 0));
    for (int band = 0; band < 3; ++band) {
        int x = MarkerX(band);
        // The marker stops 12 pixels above the bottom to leave room for its label.
        gdi::Line(b, x, 0, x, h - 12, dark[band]);
        gdi::Text(b, labels[band], RECT{x - 10, h - 11, x + 10, h - 1}, font, 0xc8c8c8, DT_CENTER | DT_SINGLELINE);
        for (int i = 0; i < n; ++i)
            points[(size_t)i] = POINT{i, bandY[band][(size_t)i]};
        Polyline(b, points, band == selectedBand ? bright[band] : dark[band]);
    }
    char readout[96];
    ReadoutText(readout, (int)sizeof(readout));
    gdi::Text(b, readout, RECT{0, 0, w, 11}, font, 0xc8c8c8, DT_RIGHT | DT_SINGLELINE);
    // The response holds offsets from the centre line, so half is added, whereas the bandY values
    // are used as y positions directly. The points vector is reused, and this curve comes last so
    // that it lies over the bands.
    for (int i = 0; i < n; ++i)
        points[(size_t)i] = POINT{i, (int)response[(size_t)i] + half};
    Polyline(b, points, 0xc8c8c8);
    BitBlt(backDC, absX, absY, w, h, b, 0, 0, SRCCOPY);
}

void CWaveCtrl::Paint(const WaveView& view)
{
    HDC b = picture.buffer.dc;
    if (!b || !backDC)
        return;
    int w = width, h = height;
    HFONT font = picture.font;
    picture.PaintBackground(w, h, (instrument->tag & 1) ? 0x303030 : 0x463c32);
    if (view.state == WaveView::kNothing)
        return;
    if (view.state == WaveView::kLoop) {
        for (const WaveView::Line& line : view.lines) {
            gdi::Line(b, line.x, 0, line.x, h, line.bar ? 0x4040c8 : 0x64a064);
            if (!line.label.empty())
                gdi::Text(b, line.label.c_str(), RECT{line.x - 15, 0, line.x + 15, 11}, font, 0xdcdcdc,
                          DT_CENTER | DT_SINGLELINE);
        }
        // Two pixels of margin stay at the top and bottom. With h 100, mid is 50 and amp 48, so an
        // envelope value of 0.5 lands at y 74 and -1 at y 2.
        int mid = h / 2, amp = mid - 2;
        // begin and end are fractions of the width: 0.25 and 0.75 of 400 pixels give 100 and 300.
        // Clamping holds values outside 0 to 1 at the edges.
        int x0 = std::clamp((int)(view.begin * (float)w), 0, w), x1 = std::clamp((int)(view.end * (float)w), 0, w);
        // lowerEnvelope is read with the same index, so it must be at least as long as
        // upperEnvelope.
        int n = std::min(w, (int)upperEnvelope.size());
        HPEN outside = CreatePen(PS_SOLID, 1, 0x785050), inside = CreatePen(PS_SOLID, 1, 0xc06060);
        {
            // The loop swaps between both pens, but p remembers the one selected before them and
            // puts it back, which frees both for deletion.
            gdi::Select p(b, outside);
            for (int x = 0; x < n; ++x) {
                SelectObject(b, x >= x0 && x < x1 ? inside : outside);
                int y0 = mid + (int)(lowerEnvelope[(size_t)x] * (float)amp);
                int y1 = mid + (int)(upperEnvelope[(size_t)x] * (float)amp);
                MoveToEx(b, x, y0, nullptr);
                // LineTo leaves out its end pixel, so a silent column with equal ends would
                // vanish. One extra pixel turns it into a dot.
                LineTo(b, x, y1 == y0 ? y1 + 1 : y1);
            }
        }
        DeleteObject(outside);
        DeleteObject(inside);
        std::vector<POINT> upper, lower;
        // The bright outline follows the columns between begin and end alone. It is drawn after
        // the bars so that they do not cover it.
        for (int x = x0; x < x1 && x < n; ++x) {
            upper.push_back(POINT{x, mid + (int)(upperEnvelope[(size_t)x] * (float)amp)});
            lower.push_back(POINT{x, mid + (int)(lowerEnvelope[(size_t)x] * (float)amp)});
        }
        Polyline(b, upper, 0xff8080);
        Polyline(b, lower, 0xff8080);
    }
    BitBlt(backDC, absX, absY, w, h, b, 0, 0, SRCCOPY);
}
