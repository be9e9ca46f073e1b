/*
 * Draws a window through a memory bitmap: RedrawAll fills it, lets the hook paint and the children
 * redraw, then copies the client area to the screen in one blit. The bitmap keeps the size the
 * constructor gave it; a resize only moves the children and redraws. Refresh runs the update hook
 * before OnSize.
 */
#include <windows.h>

#include "host/shell/WinControl.h"

CWinControl::CWinControl(HWND window, int w, int h) : hwnd(window)
{
    if (w <= 0 || h <= 0) {
        w = GetSystemMetrics(SM_CXVIRTUALSCREEN);
        h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
        if (w <= 0 || h <= 0) {
            w = GetSystemMetrics(SM_CXSCREEN);
            h = GetSystemMetrics(SM_CYSCREEN);
        }
    }
    bufferWidth = w;
    bufferHeight = h;
    HDC dc = GetDC(hwnd);
    backDC = CreateCompatibleDC(dc);
    backBitmap = CreateCompatibleBitmap(dc, w, h);
    previousBitmap = (HBITMAP)SelectObject(backDC, backBitmap);
    ReleaseDC(hwnd, dc);
}

CWinControl::~CWinControl()
{
    if (backDC) {
        // The bitmap has to leave the DC first, since GDI does not delete a bitmap that is still
        // selected.
        SelectObject(backDC, previousBitmap);
        DeleteDC(backDC);
    }
    if (backBitmap)
        DeleteObject(backBitmap);
}

void CWinControl::RedrawAll()
{
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH brush = CreateSolidBrush(backgroundColour);
    FillRect(backDC, &client, brush);
    DeleteObject(brush);
    OnPaintHook(backDC, client);
    for (CControl* c : children)
        c->Redraw(false);
    HDC dc = GetDC(hwnd);
    BitBlt(dc, 0, 0, client.right, client.bottom, backDC, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, dc);
}

void CWinControl::OnSize()
{
    OnResizeHook();
    for (CControl* c : children)
        c->Move(originX, originY);
    RedrawAll();
}

void CWinControl::Refresh()
{
    OnUpdateHook();
    OnSize();
}
