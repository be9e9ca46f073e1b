/*
 * A click flips the bound value between 0 and 1, and FrameIndex turns the value, the mouse state
 * and the displayOnly and forcedState overrides into one of four skin frames. The mouse handlers
 * change held or the value first and repaint afterwards, since the frame is worked out from those
 * fields.
 */
#include "host/controls/SwitchCtrl.h"

#include "common/BoundedText.h"
#include "host/controls/ControlPlatform.h"

CSwitchCtrl::CSwitchCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                         float* value_, std::uint16_t bitmapId, const char* caption_, COLORREF textColour_,
                         COLORREF maskColour_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, value_), textColour(textColour_),
      maskColour(maskColour_)
{
    font = ControlCreateFont("Tahoma", 9, 400);
    CopyText(caption, caption_);
    SkinLoad(skin, bitmapId);
}

CSwitchCtrl::~CSwitchCtrl()
{
    ControlDeleteFont(font);
    SkinFree(background);
    SkinFree(skin);
}

void CSwitchCtrl::SetFont(int fontHeight, int weight)
{
    // The control owns its font, so the old one goes before its handle is overwritten; the
    // destructor deletes the last one.
    ControlDeleteFont(font);
    font = ControlCreateFont("Tahoma", fontHeight, weight);
}

void CSwitchCtrl::SetCaption(const char* text)
{
    CopyText(caption, text);
}

int CSwitchCtrl::FrameIndex(bool highlighted) const
{
    if (displayOnly)
        return 0;
    int light = highlighted ? 1 : 0;
    // Highlight counts 1 and "on" counts 2, so a value of 1 under the mouse gives frame 3. With
    // pressLook the highlight follows the held button instead of the hover.
    if (forcedState == -1) {
        if (pressLook)
            light = held ? 1 : 0;
        return light + (value && *value > 0.0f ? 2 : 0);
    }
    if (forcedState == 1)
        return light + 2;
    return light;
}

bool CSwitchCtrl::CaptionOff() const
{
    if (value)
        return *value == 0.0f;
    return FrameIndex(false) == 0;
}

void CSwitchCtrl::OnMouseMove(int, int)
{
    if (displayOnly)
        return;
    ControlSetCursor(ControlCursor::Hand);
    DrawState(hoverHighlight != 0);
    Blit();
}

void CSwitchCtrl::OnMouseDown(int, int, std::uint8_t)
{
    // Set before the displayOnly return, so held follows the button even on a switch that ignores
    // clicks.
    held = 1;
    if (displayOnly)
        return;
    if (value)
        *value = *value > 0.0f ? 0.0f : 1.0f;
    Update(true, true);
}

void CSwitchCtrl::OnMouseUp(int, int, std::uint8_t)
{
    held = 0;
    if (displayOnly || !visible)
        return;
    Draw();
    Blit();
}

void CSwitchCtrl::OnMouseLeave()
{
    Redraw(true);
}
