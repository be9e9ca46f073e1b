// Drawing of the controls into the window's back buffer.
#include "host/controls/win/Gdi.h"

#include "host/controls/ControlPlatform.h"
#include "host/controls/FaderCtrl.h"
#include "host/controls/InfoCtrl.h"
#include "host/controls/KnobCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/SwitchFaderCtrl.h"
#include "host/controls/win/Gdi.h"

#include "common/BoundedText.h"
#include "host/engine/TextUtil.h"
#include "host/engine/win/TextWin.h"

#include <cmath>

namespace {

// The background under a switch: the saved back buffer (colour -1) or a fill.
void SwitchBackground(CControl& c, SkinImage& cache, COLORREF fill)
{
    // The first call saves what lies behind the switch, so that must already be in the back
    // buffer. Later calls put the saved picture back before a frame is drawn, or the old frame
    // would show through the transparent parts. The copy stays the same until the cache is freed.
    if (fill == kNoColour) {
        if (!cache.dc && SkinCreate(cache, c.backDC, c.width, c.height))
            BitBlt(cache.dc, 0, 0, c.width, c.height, c.backDC, c.absX, c.absY, SRCCOPY);
        if (cache.dc)
            BitBlt(c.backDC, c.absX, c.absY, c.width, c.height, cache.dc, 0, 0, SRCCOPY);
    } else {
        gdi::FillSolid(c.backDC, c.absX, c.absY, c.absX + c.width, c.absY + c.height, fill);
    }
}

void DrawInfoItems(HDC dc, const std::vector<std::string>& items, RECT area, int limit, HFONT font,
                   COLORREF colour)
{
    // A single item may wrap over the whole area; several items share it as one-line columns.
    if (items.size() == 1) {
        gdi::Text(dc, items[0].c_str(), area, font, colour, DT_LEFT | DT_TOP | DT_WORDBREAK);
        return;
    }
    int n = (int)items.size();
    // Wide arithmetic keeps x + c from overflowing before it is cut to the area's right edge.
    long long c = CInfoCtrl::ColumnWidth(area.right - area.left, n, limit);
    long long x = area.left;
    for (const std::string& line : items) {
        // With an area from 0 to 200 and columns of 60, items start at 0, 68 and 136; the fourth
        // would start at 204 and is dropped with all after it.
        if (x > area.right)
            break;
        RECT r{(LONG)x, area.top, (LONG)(x + c < area.right ? x + c : area.right), area.bottom};
        gdi::Text(dc, line.c_str(), r, font, colour, DT_LEFT | DT_TOP | DT_SINGLELINE);
        x += c + 8;
    }
}

} // namespace

// The side text is measured first and takes its room from the right, so the columns are laid out
// in what remains. Direct lines win over string ids, which are used only when there are no lines.
void CInfoCtrl::Draw()
{
    if (!backDC)
        return;
    int right = absX + width;
    int bottom = absY + height;
    gdi::FillSolid(backDC, absX, absY, right, bottom, 0x383838);
    HPEN pen = CreatePen(PS_SOLID, 1, 0x404040);
    {
        gdi::Select p(backDC, pen);
        MoveToEx(backDC, absX, absY, nullptr);
        LineTo(backDC, right, absY);
        LineTo(backDC, right, bottom);
        LineTo(backDC, absX, bottom);
    }
    DeleteObject(pen);
    RECT area{absX + 2, absY + 2, right - 4, bottom - 4};
    // The side text keeps at least 80 pixels and grows to its own width.
    int side = 0;
    if (sideText[0]) {
        RECT measured{0, 0, 0, 0};
        // Measuring uses the font selected in the context, so it has to be the one the text is
        // drawn with later.
        gdi::Select f(backDC, font);
        DrawTextA(backDC, sideText, -1, &measured, DT_CALCRECT | DT_SINGLELINE);
        // A text 100 wide reserves 106, while one 50 wide would need 56 and gets 80.
        side = measured.right - measured.left + 6 > 80 ? (int)(measured.right - measured.left) + 6 : 80;
        area.right -= side;
    }
    COLORREF colour = textColour == kNoColour ? 0xfafafa : textColour;
    if (!lines.empty()) {
        DrawInfoItems(backDC, lines, area, columnWidthLimit, font, colour);
    } else if (!stringIds.empty()) {
        std::vector<std::string> texts;
        for (int id : stringIds) {
            char text[1024];
            LoadLocalizedString(text, (UINT)id);
            texts.emplace_back(text);
        }
        DrawInfoItems(backDC, texts, area, columnWidthLimit, font, colour);
    }
    if (sideText[0]) {
        RECT sideArea{right - side, absY + 2, right, bottom - 4};
        gdi::Text(backDC, sideText, sideArea, font, 0xfafafa, DT_RIGHT | DT_TOP | DT_SINGLELINE);
    }
}

// Builds up from a cached background through the thumb to the value text. The groove and caption
// are drawn only when the background is created, so a change of size, colours or caption shows
// only after that skin has been freed.
void CFaderCtrl::Draw()
{
    if (!value || !visible || !backDC)
        return;
    if (!background.dc) {
        if (!SkinCreate(background, backDC, width, height))
            return;
        gdi::FillSolid(background.dc, 0, 0, width, height, bgColour);
        int grooveY = ThumbTop() + thumbHeight / 2;
        // The groove runs between the thumb's centres at its two end positions: width 100 with a
        // thumb of 20 gives a line from 10 to 90.
        if (vertical)
            gdi::Line(background.dc, width / 2, thumbHeight / 2, width / 2, height - thumbHeight / 2,
                      grooveColour);
        else
            gdi::Line(background.dc, thumbWidth / 2, grooveY, width - thumbWidth / 2, grooveY, grooveColour);
        if (caption) {
            HFONT captionFont = ControlCreateFont("Tahoma", 10, 400);
            gdi::Text(background.dc, caption, RECT{0, 0, width, height}, captionFont, captionColour,
                      captionFormat | DT_SINGLELINE);
            ControlDeleteFont(captionFont);
        }
    }
    // An empty range has no thumb position to work out, so the back buffer is left as it was.
    if (maxValue == minValue)
        return;
    BitBlt(backDC, absX, absY, width, height, background.dc, 0, 0, SRCCOPY);
    int x = 0, y = 0, l = 0;
    ThumbPlace(&x, &y, &l);
    float r = rangeValue ? *rangeValue : 0.0f;
    // The sign of the range value picks the thumb's look; a null pointer counts as zero and gives
    // the plain thumb.
    const SkinImage& skin = r < 0.0f ? negativeRange : (r > 0.0f ? positiveRange : thumb);
    if (skin.dc) {
        if (vertical) {
            int w = skin.width, h = skin.height;
            gdi::KeyedCopy(backDC, x, y, w, 4, skin.dc, 0, 0, w, 4, kColourKey);
            // The 4-pixel ends keep their size and only the middle is stretched, so the thumb's
            // edges are not distorted: a skin 24 high on a thumb 60 long stretches 16 rows to 52.
            // The length must exceed 8 for a middle to exist.
            gdi::KeyedCopy(backDC, x, y + 4, w, l - 8, skin.dc, 0, 4, w, h - 8, kColourKey);
            gdi::KeyedCopy(backDC, x, y + l - 4, w, 4, skin.dc, 0, h - 4, w, 4, kColourKey);
        } else {
            int w = skin.width, h = skin.height;
            gdi::KeyedCopy(backDC, x, y, 4, h, skin.dc, 0, 0, 4, h, kColourKey);
            gdi::KeyedCopy(backDC, x + 4, y, l - 8, h, skin.dc, 4, 0, w - 8, h, kColourKey);
            gdi::KeyedCopy(backDC, x + l - 4, y, 4, h, skin.dc, w - 4, 0, 4, h, kColourKey);
        }
    }
    if (valueText[0]) {
        char text[sizeof(valueText) + 1];
        CopyText(text, valueText);
        // Drawn last, so the text stays readable where the thumb passes under the top 12 rows.
        gdi::Text(backDC, text, RECT{absX, absY, absX + width, absY + 12}, font, valueTextColour,
                  valueTextFormat | DT_SINGLELINE);
    }
}

void CKnobCtrl::Draw()
{
    if (!value || !backDC)
        return;
    if (!dragging) // a drag keeps its own angle: turned slowly it leaves the default's dead zone
        SyncAngle();
    if (!background.dc) {
        if (!SkinCreate(background, backDC, width, height))
            return;
        // Everything the knob's picture does not cover keeps the key colour, so the keyed copy
        // below leaves the back buffer visible there.
        gdi::FillSolid(background.dc, 0, 0, width, height, kColourKey);
        if (knob.dc)
            BitBlt(background.dc, 0, 0, knob.width, knob.height, knob.dc, 0, 0, SRCCOPY);
        if (caption) {
            // The caption's strip covers the top 10 rows of the knob's picture and becomes part of
            // the cached background; a new caption needs the cache freed.
            gdi::FillSolid(background.dc, 0, 0, width, 10, textBgColour);
            HFONT captionFont = ControlCreateFont("Tahoma", 10, 400);
            gdi::Text(background.dc, caption, RECT{0, 0, width, 10}, captionFont, captionColour,
                      DT_CENTER | DT_SINGLELINE | DT_NOCLIP);
            ControlDeleteFont(captionFont);
        }
    }
    if (maxValue == minValue)
        return;
    gdi::KeyedCopy(backDC, absX, absY, width, height, background.dc, 0, 0, width, height, kColourKey);
    if (valueText[0]) {
        // The strip is filled again on each draw, or new digits would land on top of the old ones.
        gdi::FillSolid(backDC, absX, absY + height - 10, absX + width, absY + height, textBgColour);
        char text[sizeof(valueText) + 1];
        CopyText(text, valueText);
        gdi::Text(backDC, text, RECT{absX, absY + height - 10, absX + width, absY + height}, font,
                  valueTextColour, DT_CENTER | DT_SINGLELINE | DT_NOCLIP);
    }
    float a = IndicatorAngle();
    int cx = width / 2, cy = height / 2;
    float c = std::cos(a), s = std::sin(a);
    // The pointer runs from radius 8 to 14 about the centre. In a 40 by 40 knob, angle 0 gives a
    // line from (28, 20) to (34, 20), and since y grows downwards larger angles turn clockwise.
    gdi::Line(backDC, (int)(cx + 8.0f * c) + absX, (int)(cy + 8.0f * s) + absY, (int)(cx + 14.0f * c) + absX,
              (int)(cy + 14.0f * s) + absY, 0);
}

void CSwitchCtrl::Draw()
{
    DrawState(false);
}

// The skin holds four frames side by side, and FrameIndex picks one. The background is restored
// before the frame and the caption comes last, over both.
void CSwitchCtrl::DrawState(bool highlighted)
{
    if (!backDC)
        return;
    int frame = FrameIndex(highlighted);
    int fw = skin.width / 4;
    int x = absX, y = absY, w = width, h = height;
    // Alignment 0 puts the frame in its own size at the top left, 1 at the bottom right, and other
    // values stretch it over the whole control. With a control of 100 by 20 and frames of 20 by
    // 16, alignment 1 offsets it by 80 and 4.
    if (frameAlign == 0) {
        w = fw;
        h = skin.height;
    } else if (frameAlign == 1) {
        w = fw;
        h = skin.height;
        x = absX + width - fw;
        y = absY + height - skin.height;
    }
    SwitchBackground(*this, background, bgColour2);
    if (skin.dc)
        gdi::KeyedCopy(backDC, x, y, w, h, skin.dc, frame * fw, 0, fw, skin.height, maskColour);
    if (!caption[0])
        return;
    COLORREF colour = textColour;
    if (CaptionOff())
        colour = offTextColour == kNoColour ? (COLORREF)ScaleColor(textColour, 0.7) : offTextColour;
    RECT r{absX, absY, absX + width, absY + height};
    // The caption keeps clear of a frame in its own size; with a stretched frame it lies on top
    // and only the margins are taken off.
    if (frameAlign == 0)
        r.left += fw;
    else if (frameAlign == 1)
        r.right -= fw;
    r.left += textMargin;
    r.right -= textMargin;
    gdi::Text(backDC, caption, r, font, colour,
              DT_SINGLELINE | DT_VCENTER | (leftText ? DT_LEFT : DT_CENTER));
}

// Shows one of three contents over the frame: nothing or a missing item's name when empty, the
// caption alone when there is no amount, or caption and amount one above the other.
void CSwitchFaderCtrl::Draw()
{
    if (!backDC)
        return;
    int fw = skin.width / 4;
    SwitchBackground(*this, background, bgColour2);
    if (skin.dc)
        gdi::KeyedCopy(backDC, absX, absY, width, height, skin.dc, FrameIndex() * fw, 0, fw, skin.height,
                       kColourKey);
    if (empty) {
        if (missing && caption[0]) {
            // The empty frame's dotted middle line gives way to the name.
            int mid = absY + height / 2;
            // The cover colour is sampled from the frame just above the middle line, so this works
            // only after the frame has been copied and blends in with whatever skin is loaded.
            gdi::FillSolid(backDC, absX + 4, mid - 1, absX + width - kSwitchWidth, mid + 1,
                           GetPixel(backDC, absX + width / 2 - kSwitchWidth / 2, mid - 2));
            gdi::Text(backDC, caption, RECT{absX + 4, absY, absX + width - 14, absY + height}, font, missingColour,
                      DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        }
        return;
    }
    // With an amount the caption gives up the full height and keeps rows 1 to 11, leaving the
    // lower 14 rows for the number.
    RECT r = amount ? RECT{absX + 4, absY + 1, absX + width - 14, absY + 12}
                    : RECT{absX + 4, absY, absX + width - 14, absY + height};
    gdi::Text(backDC, caption, r, font, captionColour, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    if (amount) {
        char text[32];
        // The amount is kept on a scale where 127 is shown as 1.00, so 64 appears as 0.50.
        FormatText(text, "%.2f", *amount / 127.0f);
        // The number is dimmed when the switch value is missing or not above zero, and also when
        // the amount itself is exactly zero.
        bool off = !(value && *value > 0.0f) || *amount == 0.0f;
        COLORREF colour = amountColour;
        if (off)
            colour = amountOffColour == kNoColour ? (COLORREF)ScaleColor(amountColour, 0.7) : amountOffColour;
        gdi::Text(backDC, text, RECT{absX, absY + height - 14, absX + width - 14, absY + height}, font,
                  colour, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    }
}

// Ends with its own Blit, so callers get the result on the screen at once. A hidden scrollbar
// returns before that and leaves the screen untouched. The two frames are the arrows for either
// end.
void CScrollbarCtrl::Paint(int look, int frame1, int frame2)
{
    if (!visible || !backDC)
        return;
    // When all units fit there is nothing to scroll, and a plain fill replaces track, thumb and
    // arrows.
    if (active && visibleUnits < totalUnits) {
        DrawThumb(look);
        DrawArrows(frame1);
        DrawArrows(frame2);
    } else {
        gdi::FillSolid(backDC, absX, absY, absX + width, absY + height, 0x303030);
    }
    Blit();
}

void CScrollbarCtrl::DrawThumb(int look)
{
    if (!visible || !backDC)
        return;
    // The skin is a row of 20-pixel tiles, three for the normal thumb and three for the
    // highlighted one. Highlighted, the horizontal thumb takes its ends from 60 to 64 and 115 to
    // 119, and stretches 80 to 99 between them.
    int tile = look == kHighlighted ? 3 : 0;
    // thumbPos counts from the end of the first arrow, which takes 20 pixels. Its fraction is
    // dropped: absX 100 and thumbPos 30.7 put the thumb at 150.
    int x0 = (Horizontal() ? absX : absY) + 20 + (int)thumbPos;
    int l = thumbLength;
    if (Horizontal()) {
        // Filling the track between the arrows also removes the thumb from its former place.
        gdi::FillSolid(backDC, absX + 20, absY, absX + width - 20, absY + height, trackColour);
        int h = thumbSkin.height;
        gdi::StretchCopy(backDC, x0, absY, 5, height, thumbSkin.dc, tile * 20, 0, 5, h);
        gdi::StretchCopy(backDC, x0 + 5, absY, l - 10, height, thumbSkin.dc, (tile + 1) * 20, 0, 20, h);
        gdi::StretchCopy(backDC, x0 + l - 5, absY, 5, height, thumbSkin.dc, (tile + 2) * 20 + 15, 0, 5, h);
    } else {
        gdi::FillSolid(backDC, absX, absY + 20, absX + width, absY + height - 20, trackColour);
        int w = thumbSkin.width;
        gdi::StretchCopy(backDC, absX, x0, width, 5, thumbSkin.dc, 0, tile * 20, w, 5);
        gdi::StretchCopy(backDC, absX, x0 + 5, width, l - 10, thumbSkin.dc, 0, (tile + 1) * 20, w, 20);
        gdi::StretchCopy(backDC, absX, x0 + l - 5, width, 5, thumbSkin.dc, 0, (tile + 2) * 20 + 15, w, 5);
    }
}

void CScrollbarCtrl::DrawArrows(int frame)
{
    // A frame outside 0 to 3 draws nothing, which lets a caller leave an arrow as it is.
    if (!backDC || frame < 0 || frame > 3)
        return;
    if (Horizontal()) {
        // Frames 0 and 1 are the looks of the first arrow, 2 and 3 those of the second. At width
        // 200, frame 3 is taken from column 60 of the skin and drawn at absX + 180.
        int x = frame < 2 ? absX : absX + width - 20;
        gdi::StretchCopy(backDC, x, absY, 20, height, arrowSkin.dc, frame * 20, 0, 20, arrowSkin.height);
    } else {
        int y = frame < 2 ? absY : absY + height - 20;
        gdi::StretchCopy(backDC, absX, y, width, 20, arrowSkin.dc, 0, frame * 20, arrowSkin.width, 20);
    }
}
