// What the EQ curve and the loop view compose their picture with: an optional background bitmap,
// a buffer of the control's size and a small font.
#pragma once

#include "host/controls/ControlTypes.h"

struct ComposedPicture {
    ComposedPicture(HDC backDC, int width, int height, int backgroundId, int fontHeight);
    ~ComposedPicture();
    ComposedPicture(const ComposedPicture&) = delete;
    ComposedPicture& operator=(const ComposedPicture&) = delete;

    // The buffer gets the background bitmap, or the fill (platform side).
    void PaintBackground(int width, int height, COLORREF fill);

    SkinImage background;
    SkinImage buffer;
    HFONT font = nullptr;
};
