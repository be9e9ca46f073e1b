// A small top-level window that holds controls the way the host's window base does: a back
// buffer every control draws into, top-level controls in creation order, and the mouse and key
// routing (capture, hover, wheel to every control, key broadcast). Input is scripted as window
// messages through its window procedure.
#pragma once

#include "host/controls/win/Gdi.h"

#include "host/controls/Control.h"

#include <string>
#include <vector>

class CTestWindow {
  public:
    CTestWindow(int width, int height, const char* title = "Controls");
    ~CTestWindow();

    // The window owns the controls added here (deletes them at the end).
    template <class C> C* Add(C* control)
    {
        children.push_back(control);
        return control;
    }
    void Layout();
    void RedrawAll();

    // Routing, as the window base does it.
    void OnButtonDown(int x, int y, int button);
    void OnButtonUp(int x, int y, int button);
    void OnDoubleClick(int x, int y);
    void OnMouseMove(int x, int y);
    void OnMouseWheel(int x, int y, unsigned wheel);
    void OnKeyDown(int vk);
    void OnKeyUp(int vk);

    // Scripted input: messages sent to the window.
    void Press(int x, int y, int button = 0);
    void Release(int x, int y, int button = 0);
    void MoveTo(int x, int y);
    void Click(int x, int y, int button = 0);
    void DoubleClick(int x, int y);
    void DragTo(int x0, int y0, int x1, int y1, int steps = 4);
    void Wheel(int delta);
    void Key(int vk);

    // A pixel of the back buffer, as a COLORREF.
    COLORREF Pixel(int x, int y) const;
    // A pixel of the window as the screen shows it.
    COLORREF ScreenPixel(int x, int y) const;
    bool SaveBmp(const std::string& path) const;

    HWND hwnd = nullptr;
    HDC backDC = nullptr;
    int width, height;
    std::vector<CControl*> children;
    CControl* hoverControl = nullptr;
    CControl* captureControl = nullptr;
    int lastMouseX = 0, lastMouseY = 0;
    COLORREF backgroundColour = 0x303030;

  private:
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    HBITMAP backBitmap_ = nullptr;
    HBITMAP oldBitmap_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    int lastMoveX_ = 0, lastMoveY_ = 0;
};
