/*
 * The x of a press decides what it does: in the strip at the right it toggles the value, elsewhere
 * it starts a vertical drag of the amount. OnMouseDown stores the press point and the starting
 * amount, OnMouseMove works out each new amount from them, and OnMouseUp ends the drag. An empty
 * slot changes neither number.
 */
#include "host/controls/SwitchFaderCtrl.h"

#include "common/BoundedText.h"
#include "host/controls/ControlPlatform.h"
#include "host/controls/FaderCtrl.h"

CSwitchFaderCtrl::CSwitchFaderCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_,
                                   int height_, float* value_, std::uint16_t bitmapId, const char* caption_,
                                   COLORREF captionColour_, float* amount_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, value_), captionColour(captionColour_),
      amount(amount_)
{
    font = ControlCreateFont("Tahoma", 9, 400);
    CopyText(caption, caption_);
    SkinLoad(skin, bitmapId);
}

CSwitchFaderCtrl::~CSwitchFaderCtrl()
{
    ControlDeleteFont(font);
    SkinFree(background);
    SkinFree(skin);
}

void CSwitchFaderCtrl::SetCaption(const char* text)
{
    CopyText(caption, text);
}

int CSwitchFaderCtrl::FrameIndex() const
{
    if (empty)
        return 2;
    return value && *value > 0.0f ? 1 : 0;
}

bool CSwitchFaderCtrl::InAmountArea(int x) const
{
    // In a control 100 pixels wide, offsets below 75 belong to the amount and 75 to 99 to the
    // switch.
    return x - absX < width - kSwitchWidth;
}

void CSwitchFaderCtrl::OnMouseDown(int x, int y, std::uint8_t)
{
    if (empty) {
        if (ControlReadSettingInt("Settings", "DisplayInfoMessagesEnglish", 0) == 1 ||
            ControlReadSettingInt("Settings", "DisplayInfoMessagesFrench", 0) == 1)
            ControlShowStringMessage(390);
        return;
    }
    ControlSetCapture(hostWnd);
    dragging = 1;
    pressX = x - absX;
    pressY = y - absY;
    // Without an amount a press here falls through to the toggle, so the whole slot acts as a
    // switch.
    if (InAmountArea(x) && amount) {
        dragStartAmount = *amount;
        Update(true, true);
        return;
    }
    if (value)
        *value = *value > 0.0f ? 0.0f : 1.0f;
    Update(true, true);
}

void CSwitchFaderCtrl::OnMouseMove(int x, int y)
{
    if (empty)
        return;
    if (!amount) {
        ControlSetCursor(ControlCursor::Hand);
        return;
    }
    bool inAmount = InAmountArea(x);
    ControlSetCursor(inAmount ? ControlCursor::UpDown : ControlCursor::Hand);
    // Only a press in the amount area drags the amount.
    if (!dragging || !inAmount || pressX >= width - kSwitchWidth)
        return;
    // Measured from the press point, not added up move by move, so rounding does not build up. 128
    // pixels cross the whole range: with limits 0 and 1, moving 32 pixels up adds 0.25.
    float v = dragStartAmount + (float)(pressY - (y - absY)) * (1.0f / 128.0f) * (maxValue - minValue);
    if (v < minValue)
        v = minValue;
    if (v > maxValue)
        v = maxValue;
    // Comes after the clamp, so ApplyDetent is handed an amount already within the limits.
    if (detent)
        v = ApplyDetent(v, detentValue, maxValue);
    *amount = v;
    Update(true, false);
    Draw();
    Blit();
}

void CSwitchFaderCtrl::OnMouseUp(int, int, std::uint8_t)
{
    ControlReleaseCapture();
    dragging = 0;
    if (visible) {
        Draw();
        Blit();
    }
}

void CSwitchFaderCtrl::OnMouseLeave()
{
    Redraw(true);
}
