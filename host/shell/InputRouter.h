// The mouse and key routing of a top-level window over its controls: presses, releases, double
// clicks, moves with hover and capture, the wheel and the keys. Knows nothing of the window
// system; CWinControl adds the window and its back buffer.
#pragma once

#include "host/controls/Control.h"

#include <vector>

class CInputRouter {
public:
    CInputRouter() = default;
    virtual ~CInputRouter() = default;
    CInputRouter(const CInputRouter&) = delete;
    CInputRouter& operator=(const CInputRouter&) = delete;

    // button: 0 left, 1 right.
    void OnButtonDown(int x, int y, int button);
    void OnButtonUp(int x, int y, int button);
    void OnDoubleClick(int x, int y);
    // The control a double click at x,y reaches (children before their parent), or null.
    CControl* DoubleClickTarget(int x, int y) const;
    void OnMouseMove(int x, int y);
    // wheel: the message's first parameter unchanged (signed delta in its high 16 bits).
    void OnMouseWheel(int x, int y, unsigned wheel);
    void OnKeyDown(int vk);
    void OnKeyUp(int vk);

    // The release of another window's press (the window procedure's cross-window release):
    // the capture control gets the release unless the controls behind it may be gone.
    // True when a capture was held.
    bool ReleaseCapture(int x, int y, int button);
    // The window lost the system's mouse capture (another window took it, a release outside the
    // host's windows, deactivation): the control holding the press gets its release at the last
    // pointer position, so that its gesture ends.
    void CaptureLost();
    // The controls behind hover and capture are gone (song cleared, strip removed): both are
    // forgotten at once, and the next release reaches no control.
    void ForgetControls();

    // Top-level controls in creation order: the drawing and the hit-test order.
    std::vector<CControl*> children;
    CControl* hoverControl = nullptr;
    CControl* captureControl = nullptr;
    int captureButton = 0;
    int lastMouseX = 0;
    int lastMouseY = 0;
    bool dropCapture = false;

protected:
    // A press went through the top-level control `top` (the main window follows its strips).
    virtual void OnTopLevelPress(CControl*) {}
    virtual void OnMouseWheelHook(int, int, unsigned) {}
};

// The cross-window release: the first window in the list that holds a capture lets it go (its
// control gets the release unless dropCapture is set); the others keep theirs.
template <class Window>
void ReleaseFirstCapture(const std::vector<Window*>& windows, int x, int y, int button)
{
    for (Window* w : windows)
        if (w->ReleaseCapture(x, y, button))
            return;
}
