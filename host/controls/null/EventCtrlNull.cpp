// The event editor without a window system: the picture is still worked out (and so checked by
// the sanitizers), nothing is drawn; menus, cursors and the mouse speed are recorded.
#include "host/controls/null/EventCtrlNull.h"

#include "host/controls/ControlPlatform.h"

EventNullPlatform& GetEventNullPlatform()
{
    static EventNullPlatform platform;
    return platform;
}

void CEventCtrl::CreatePictures()
{
    SkinCreate(gridPicture, backDC, 1024, 768);
    SkinCreate(markerPicture, backDC, 5, 100);
    labelFont = ControlCreateFont("", 10, 400);
}

void CEventCtrl::FreePictures()
{
    SkinFree(gridPicture);
    SkinFree(markerPicture);
    ControlDeleteFont(labelFont);
    labelFont = nullptr;
}

void CEventCtrl::ApplyMenuState(const EventMenuState& state)
{
    GetEventNullPlatform().menu = state;
}

void CEventCtrl::SetEditCursor(int which)
{
    GetEventNullPlatform().cursor = which;
}

void CEventCtrl::SetMouseSpeed(int speed)
{
    GetEventNullPlatform().mouseSpeed = speed;
}

int CEventCtrl::TrackParameterMenu(const std::vector<EventMenuEntry>& menu)
{
    EventNullPlatform& p = GetEventNullPlatform();
    p.lastMenu = menu;
    return p.menuAnswer ? p.menuAnswer(menu) : 0;
}

void CEventCtrl::Draw()
{
    Repaint(false);
}

void CEventCtrl::Repaint(bool)
{
    ++GetEventNullPlatform().repaints;
    EventPicture picture;
    BuildPicture(firstStep, firstStep + (width - rightMargin - leftMargin) / Zoom(), picture);
    int step = markerStep;
    markerStep = -1;
    SetPlayPosition(step, true);
}

void CEventCtrl::SetPlayPosition(int step, bool)
{
    markerStep = step;
}
