#include "host/controls/InfoCtrl.h"

#include "common/BoundedText.h"
#include "host/controls/ControlPlatform.h"

CInfoCtrl::CInfoCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                     int fontHeight, int fontWeight)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr)
{
    font = ControlCreateFont(nullptr, fontHeight, fontWeight);
}

CInfoCtrl::~CInfoCtrl()
{
    ControlDeleteFont(font);
}

void CInfoCtrl::Clear(int limit)
{
    columnWidthLimit = limit;
    lines.clear();
    stringIds.clear();
}

void CInfoCtrl::AddLine(const char* text)
{
    lines.emplace_back(text ? text : "");
}

void CInfoCtrl::AddStringId(int id)
{
    stringIds.push_back(id);
}

void CInfoCtrl::SetSideText(const char* text)
{
    CopyText(sideText, text);
}

int CInfoCtrl::ColumnWidth(int areaWidth, int n, int limit)
{
    if (n <= 0)
        return 0;
    // The division is unsigned, as the layout has always computed it; a text area too small for
    // the columns wraps to a huge width, which the limit cuts (without one, nothing shows).
    unsigned c = (unsigned)areaWidth / (unsigned)n - 8u;
    int width = c > 0x7FFFFFFFu ? 0x7FFFFFFF : (int)c;
    if (limit > 0 && width > limit)
        width = limit;
    else if (c > 0x7FFFFFFFu)
        width = 0;
    return width;
}

void CInfoCtrl::OnSize(int cx, int cy)
{
    width = cx;
    height = cy;
    Draw();
    Blit();
}
