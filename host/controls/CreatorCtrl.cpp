/*
 * Shows balls on a pad and lets the user drag them, mapping their coordinates to the area left
 * after subtracting the ball picture's size. A press with button 0 records the pointer and the
 * ball's position, and each move is computed from that start, so rounding does not build up.
 * Release ends the drag but keeps the grabbed index, so that ball is still painted last, above the
 * others. Balls without parameters are neither drawn nor hit.
 */
#include "host/controls/CreatorCtrl.h"

#include "host/controls/ControlPlatform.h"
#include "host/controls/StripActions.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"

#include <cmath>

CCreatorCtrl::CCreatorCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                           int backgroundId)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr)
{
    if (backgroundId >= 0)
        SkinLoad(background, backgroundId);
    for (int i = 0; i < 4; ++i)
        SkinLoad(ballSkins[i], 259 + i);
    // All four pictures are placed and hit-tested with the size of the first.
    ballWidth = ballSkins[0].width;
    ballHeight = ballSkins[0].height;
    font = ControlCreateFont("", 10, 400);
}

CCreatorCtrl::~CCreatorCtrl()
{
    ControlDeleteFont(font);
    SkinFree(background);
    for (SkinImage& s : ballSkins)
        SkinFree(s);
}

bool CCreatorCtrl::Participates(const CBall& ball)
{
    return !ball.horizontalParams.empty() || !ball.verticalParams.empty();
}

namespace {
// An empty list counts as fixed, so a ball with parameters on one axis only is centred on the
// other.
bool AllFixed(const CSwapList<CParamEvent>& list)
{
    for (const CParamEvent* p : list)
        if (p->minimum != p->maximum)
            return false;
    return true;
}
} // namespace

// Draw calls this, so painting changes the ball itself. While the pad is visible, Update draws
// before it notifies, and a drag along a fixed axis is back at 64 when onChange runs.
void CCreatorCtrl::CentreFixedAxes(CBall& ball)
{
    if (AllFixed(ball.horizontalParams))
        ball.x = 64.0f;
    if (AllFixed(ball.verticalParams))
        ball.y = 64.0f;
}

void CCreatorCtrl::BallPlace(float bx, float by, int* left, int* top) const
{
    *left = absX + (int)(bx / 128.0f * (float)(width - ballWidth));
    *top = absY + (int)(by / 128.0f * (float)(height - ballHeight));
}

int CCreatorCtrl::BallAt(int x, int y) const
{
    if (!balls)
        return -1;
    // Where balls overlap, the lowest index is taken.
    for (size_t i = 0; i < balls->size(); ++i) {
        const CBall* b = (*balls)[i];
        if (!b || !Participates(*b))
            continue;
        int l = 0, t = 0;
        BallPlace(b->x, b->y, &l, &t);
        if ((float)x >= (float)l && (float)x <= (float)(l + ballWidth) && (float)y >= (float)t &&
            (float)y <= (float)(t + ballHeight))
            return (int)i;
    }
    return -1;
}

CBall* CCreatorCtrl::GrabbedBall() const
{
    // The index is checked on each use, because the list may have become shorter since the press.
    if (!balls || grabbed < 0 || (size_t)grabbed >= balls->size())
        return nullptr;
    return (*balls)[(size_t)grabbed];
}

void CCreatorCtrl::Draw()
{
    if (!owner)
        return;
    PaintBackground();
    if (!balls)
        return;
    CBall* top = GrabbedBall();
    for (size_t i = 0; i < balls->size(); ++i) {
        CBall* b = (*balls)[i];
        if (!b || b == top || !Participates(*b))
            continue;
        CentreFixedAxes(*b);
        PaintBall((int)i, *b);
    }
    if (top && Participates(*top)) {
        CentreFixedAxes(*top);
        PaintBall(grabbed, *top);
    }
}

void CCreatorCtrl::OpenBallWindow()
{
    StripActions& a = GetStripActions();
    if (a.openBallWindow && owner)
        a.openBallWindow(static_cast<CInstrument*>(owner));
}

void CCreatorCtrl::OnMouseDown(int x, int y, std::uint8_t button)
{
    if (!balls)
        return;
    grabbed = BallAt(x, y);
    if (button == 1) {
        if (owner)
            OpenBallWindow();
        return;
    }
    CBall* b = GrabbedBall();
    if (button != 0 || !b)
        return;
    ControlSetCapture(hostWnd);
    dragging = 1;
    pressX = x;
    pressY = y;
    startX = b->x;
    startY = b->y;
    // The pad has no bound value, so Update only redraws and runs onChange.
    Update(true, true);
}

void CCreatorCtrl::OnMouseMove(int x, int y)
{
    if (!balls || balls->empty())
        return;
    ControlSetCursor(ControlCursor::Hand);
    CBall* b = GrabbedBall();
    if (!b || !dragging)
        return;
    auto clamp = [](float v) { return v < 0.0f ? 0.0f : (v > 127.0f ? 127.0f : v); };
    float spanX = (float)(width - ballWidth), spanY = (float)(height - ballHeight);
    // A pad no larger than the ball has no room to move, and the test also prevents dividing by
    // zero. With a span of 200, moving 50 pixels adds 50 / 200 * 128 = 32 to startX.
    if (spanX > 0.0f)
        b->x = clamp((float)(x - pressX) / spanX * 128.0f + startX);
    if (spanY > 0.0f)
        b->y = clamp((float)(y - pressY) / spanY * 128.0f + startY);
    Update(true, true);
}

void CCreatorCtrl::OnMouseUp(int, int, std::uint8_t)
{
    dragging = 0;
    ControlReleaseCapture();
}
