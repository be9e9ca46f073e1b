/*
 * Acquires a background skin, an off-screen buffer and a font together and frees them together; a
 * negative background id leaves that skin empty.
 */
#include "host/controls/ComposedPicture.h"

#include "host/controls/ControlPlatform.h"

ComposedPicture::ComposedPicture(HDC backDC, int width, int height, int backgroundId, int fontHeight)
{
    if (backgroundId >= 0)
        SkinLoad(background, backgroundId);
    SkinCreate(buffer, backDC, width, height);
    font = ControlCreateFont("", fontHeight, 400);
}

ComposedPicture::~ComposedPicture()
{
    ControlDeleteFont(font);
    SkinFree(buffer);
    SkinFree(background);
}
