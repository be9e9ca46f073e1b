/*
 * Passes a window's mouse and key input on to its top-level controls through their Dispatch calls.
 * A press goes to the first control that takes it, and that one may become captureControl, which
 * then gets the moves and the release wherever the pointer is. Without a capture, moves choose
 * hoverControl, which is told when the pointer leaves it. Both pointers are borrowed, so
 * ForgetControls has to run when their controls go away.
 */
#include "host/shell/InputRouter.h"

void CInputRouter::OnButtonDown(int x, int y, int button)
{
    // A new press reaches live controls: its release must reach the one that takes it (a
    // control that took a window capture lets it go only then).
    dropCapture = false;
    captureControl = nullptr;
    for (CControl* top : children) {
        CControl* taken = top->DispatchMouseDown(x, y, (std::uint8_t)button);
        if (!taken)
            continue;
        OnTopLevelPress(top);
        if (taken->captureOnPress) {
            captureControl = taken;
            captureButton = button;
        }
        return;
    }
}

void CInputRouter::OnButtonUp(int x, int y, int button)
{
    // Set by ForgetControls: the pointers may name destroyed controls, so they are cleared without
    // a call. The flag holds until the next press.
    if (dropCapture) {
        hoverControl = nullptr;
        captureControl = nullptr;
        return;
    }
    if (CControl* c = captureControl) {
        // Cleared before the dispatch, so a handler that gets back into the router finds no
        // capture and the release is not sent twice.
        captureControl = nullptr;
        c->DispatchMouseUp(x, y, (std::uint8_t)button);
    }
}

bool CInputRouter::ReleaseCapture(int x, int y, int button)
{
    CControl* c = captureControl;
    if (!c)
        return false;
    captureControl = nullptr;
    if (!dropCapture)
        c->DispatchMouseUp(x, y, (std::uint8_t)button);
    return true;
}

void CInputRouter::CaptureLost()
{
    ReleaseCapture(lastMouseX, lastMouseY, captureButton);
}

void CInputRouter::ForgetControls()
{
    hoverControl = nullptr;
    captureControl = nullptr;
    dropCapture = true;
}

void CInputRouter::OnDoubleClick(int x, int y)
{
    captureControl = nullptr;
    for (CControl* top : children)
        if (top->DispatchDoubleClick(x, y))
            return;
}

namespace {
// Searches depth first: the first child in list order with a hit wins, and c itself answers only
// when no child does. A hidden or missed parent rules out its whole subtree.
CControl* DeepestHit(CControl* c, int x, int y)
{
    if (!c->visible || !c->HitTest(x, y))
        return nullptr;
    for (CControl* child : c->children)
        if (CControl* hit = DeepestHit(child, x, y))
            return hit;
    return c;
}
} // namespace

CControl* CInputRouter::DoubleClickTarget(int x, int y) const
{
    for (CControl* top : children)
        if (CControl* hit = DeepestHit(top, x, y))
            return hit;
    return nullptr;
}

void CInputRouter::OnMouseMove(int x, int y)
{
    if (x == lastMouseX && y == lastMouseY)
        return;
    lastMouseX = x;
    lastMouseY = y;
    CControl* found = nullptr;
    if (captureControl) {
        found = captureControl->DispatchMouseMove(x, y, true);
    } else {
        for (CControl* top : children)
            if ((found = top->DispatchMouseMove(x, y, false)) != nullptr)
                break;
    }
    if (found == hoverControl)
        return;
    if (CControl* previous = hoverControl) {
        // Forgotten before the call, so the leave handler cannot cause a second leave for the same
        // control.
        hoverControl = nullptr;
        previous->DispatchMouseLeave();
    }
    hoverControl = found;
}

void CInputRouter::OnMouseWheel(int x, int y, unsigned wheel)
{
    for (CControl* top : children)
        top->DispatchMouseWheel(x, y, (int)wheel);
    OnMouseWheelHook(x, y, wheel);
}

void CInputRouter::OnKeyDown(int vk)
{
    for (CControl* top : children)
        top->DispatchKeyDown(vk);
}

void CInputRouter::OnKeyUp(int vk)
{
    for (CControl* top : children)
        top->DispatchKeyUp(vk);
}
