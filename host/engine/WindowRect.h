// The limits that keep a restored window usable: at least 100 x 100 pixels, and at least
// 40 pixels of it on the primary screen in each direction.
#pragma once

struct KovaRect {
    int left, top, right, bottom;
};

inline KovaRect LimitWindowRect(int left, int top, int width, int height, int screenWidth, int screenHeight)
{
    if (width < 100)
        width = 100;
    if (width > screenWidth)
        width = screenWidth;
    if (left < 40 - width)
        left = 40 - width;
    if (left > screenWidth - 40)
        left = screenWidth - 40;
    if (height < 100)
        height = 100;
    if (height > screenHeight)
        height = screenHeight;
    if (top < 40 - height)
        top = 40 - height;
    if (top > screenHeight - 40)
        top = screenHeight - 40;
    return KovaRect{left, top, left + width, top + height};
}
