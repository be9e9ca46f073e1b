// The base of the host's five top-level windows: a window whose whole client area is painted by
// its own controls into a back buffer and copied in one piece, with the input routing of
// CInputRouter. Derived windows add controls, layout and callbacks through the hooks.
#pragma once

#include "host/controls/ControlTypes.h"
#include "host/shell/InputRouter.h"

struct tagRECT;

class CWinControl : public CInputRouter {
public:
    // Sizes 0, 0: a back buffer as large as the virtual screen, so that the window can grow to it.
    CWinControl(HWND hwnd, int bufferWidth, int bufferHeight);
    ~CWinControl() override;

    // Fill, paint hook, controls, then one copy to the window.
    void RedrawAll();
    // Resize hook, controls moved to the origin, repaint.
    void OnSize();
    // Update hook (the window's layout), then OnSize.
    void Refresh();

    virtual void OnResizeHook() {}
    virtual void OnPaintHook(HDC, const tagRECT&) {}
    virtual void OnUpdateHook() {}
    virtual void OnMoveSizeEnd() {}
    virtual void OnHScroll(int, int) {}
    virtual void OnVScroll(int, int) {}

    HWND hwnd;
    HBITMAP backBitmap = nullptr;
    HDC backDC = nullptr;
    int originX = 0;
    int originY = 0;
    int width = 400;
    int height = 300;
    COLORREF backgroundColour = kPanelBackground;
    int bufferWidth = 0;
    int bufferHeight = 0;

private:
    HBITMAP previousBitmap = nullptr;
};
