/*
 * Arranges controls in a tree through which positions, redraws and input pass from parent to
 * children. Move turns relative places into the window coordinates that hit tests and blits use,
 * so it must run before either. Presses, double clicks, wheel turns and uncaptured moves stop at
 * the first child that takes them, and a parent returns that direct child even when a grandchild
 * took the event; releases, leaves and keys go to the whole tree. Value changes pass through
 * Update, which clamps, draws and then notifies.
 */
#include "host/controls/Control.h"

#include "host/controls/ControlPlatform.h"
#include "host/controls/InfoCtrl.h"

#include <cstring>

namespace {
// The controls whose change callback is running, innermost first: a callback may delete the
// control it came from (a strip removing itself), and the destructor unlinks it here.
struct NotifyFrame {
    CControl* control;
    NotifyFrame* outer;
};
NotifyFrame* g_notifying = nullptr;
} // namespace

CControl::CControl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                   float* value_)
    : hostWnd(hostWnd_), owner(owner_), backDC(backDC_), width(width_), height(height_), relX(x), relY(y),
      value(value_)
{
}

CControl::~CControl()
{
    // The walk does not stop at the first match, because a callback that updates its own control
    // again puts it in several frames.
    for (NotifyFrame* f = g_notifying; f; f = f->outer)
        if (f->control == this)
            f->control = nullptr;
    for (CControl* child : children)
        delete child;
    children.clear();
    children.shrink_to_fit();
}

void CControl::AddChild(CControl* child)
{
    if (child)
        children.push_back(child);
}

// Only the relative place changes here; absX and absY follow at the next Move.
void CControl::SetPos(int x, int y)
{
    relX = x;
    relY = y;
}

void CControl::Move(int parentX, int parentY)
{
    // A control at relX 10 in a parent at 100 gets absX 110, and its children add their offsets to
    // 110.
    absX = relX + parentX;
    absY = relY + parentY;
    for (CControl* child : children)
        child->Move(absX, absY);
    OnMove();
}

void CControl::Resize(int cx, int cy)
{
    // The same cx and cy go to the whole subtree, and width and height stay unchanged here; any
    // reaction is left to OnSize.
    for (CControl* child : children)
        child->Resize(cx, cy);
    OnSize(cx, cy);
}

void CControl::SetVisible(bool shown)
{
    // The children's own flags stay as they are; a hidden parent still keeps presses and Redraw
    // from them, because both stop at it.
    visible = shown ? 1 : 0;
    OnShow(shown);
}

ControlRect CControl::GetRect() const
{
    return {absX, absY, absX + width, absY + height};
}

bool CControl::HitTest(int x, int y) const
{
    // The right and bottom edge lines belong to the control.
    return x - absX >= 0 && x - absX <= width && y - absY >= 0 && y - absY <= height;
}

void CControl::Update(bool notify, bool redraw)
{
    // Clamping comes first so that drawing and callback see the same value: with the range 0 to 1,
    // a bound 1.5 is shown and reported as 1.
    if (value) {
        if (minValue > *value)
            *value = minValue;
        if (maxValue < *value)
            *value = maxValue;
    }
    if (redraw && visible) {
        Draw();
        Blit();
    }
    if (!notify || !onChange)
        return;
    // The callback often writes the value's text: what it wrote is drawn in this same update.
    char before[sizeof valueText];
    std::memcpy(before, valueText, sizeof before);
    NotifyFrame frame{this, g_notifying};
    g_notifying = &frame;
    onChange(this);
    // The control may be gone by now, so the list is restored from the stack frame alone, and no
    // member may be touched until frame.control has been checked.
    g_notifying = frame.outer;
    if (!frame.control)
        return;
    if (redraw && visible && std::memcmp(before, valueText, sizeof before) != 0) {
        Draw();
        Blit();
    }
}

void CControl::SetValue(bool notify, bool redraw, float v)
{
    if (value)
        *value = v;
    Update(notify, redraw);
}

void CControl::Refresh()
{
    Draw();
    Blit();
}

void CControl::DrawAndBlit()
{
    if (!visible)
        return;
    Draw();
    BlitRect(absX, absY, absX + width, absY + height);
}

void CControl::Redraw(bool blit)
{
    if (!backDC || !visible)
        return;
    Draw();
    // Children draw after the parent so that they lie on top, and pass false so that the outermost
    // call copies the finished picture once.
    for (CControl* child : children)
        child->Redraw(false);
    if (blit)
        Blit();
}

bool CControl::SpecialClick()
{
    if (onSpecialClick) {
        onSpecialClick(this);
        return true;
    }
    if (menuId >= 0) {
        ControlShowContextMenu(this);
        return true;
    }
    if (entryTitle) {
        RunValueEntry();
        // ApplyValueEntryText already notifies when it sets the value, so this pass only clamps
        // and redraws.
        Update(false, true);
        return true;
    }
    return false;
}

void CControl::RunValueEntry()
{
    ControlHooks& hooks = GetControlHooks();
    if (hooks.setValueEntryTarget)
        hooks.setValueEntryTarget(this, absX, absY);
    ControlRunValueEntry(this);
}

CControl* CControl::DispatchMouseDown(int x, int y, std::uint8_t button)
{
    if (!visible || !HitTest(x, y))
        return nullptr;
    for (CControl* child : children)
        if (child->DispatchMouseDown(x, y, button))
            return child;
    // With no special click available, a press of another button goes on as an ordinary press.
    if ((button != editButton || specialAlways) && SpecialClick())
        return this;
    pressed = 1;
    OnMouseDown(x, y, button);
    if (onPress)
        onPress(this);
    return this;
}

void CControl::DispatchMouseUp(int x, int y, std::uint8_t button)
{
    // There is no hit test, since a drag may end outside the control; the pressed flag tells who
    // took the press.
    for (CControl* child : children)
        child->DispatchMouseUp(x, y, button);
    if (pressed) {
        pressed = 0;
        OnMouseUp(x, y, button);
    }
}

CControl* CControl::DispatchDoubleClick(int x, int y)
{
    if (!visible || !HitTest(x, y))
        return nullptr;
    for (CControl* child : children)
        if (child->DispatchDoubleClick(x, y))
            return child;
    if (entryTitle)
        RunValueEntry();
    OnDoubleClick(x, y);
    return this;
}

CControl* CControl::DispatchMouseWheel(int x, int y, int wheel)
{
    if (!visible || !HitTest(x, y))
        return nullptr;
    for (CControl* child : children)
        if (child->DispatchMouseWheel(x, y, wheel))
            return child;
    OnMouseWheel(x, y, wheel);
    return this;
}

bool HoverHelpEnabled()
{
    if (ControlReadSettingInt("Settings", "DisplayInfoMessagesEnglish", 1) != 0)
        return true;
    return ControlReadSettingInt("Settings", "DisplayInfoMessagesFrench", 1) != 0;
}

void CControl::ShowHoverHelp()
{
    if (helpId < 0 && !helpText)
        return;
    if (!HoverHelpEnabled())
        return;
    CInfoCtrl* panel = infoPanel ? infoPanel : GetControlHooks().mainInfoPanel;
    if (!panel)
        return;
    panel->Clear(0);
    if (helpId >= 0)
        panel->AddStringId(helpId);
    else
        panel->AddLine(helpText);
    panel->Refresh();
}

CControl* CControl::DispatchMouseMove(int x, int y, bool captured)
{
    if (!visible)
        return nullptr;
    // A captured move skips the hit test and the children, so a drag continues beyond the
    // control's edges.
    if (!captured) {
        if (!HitTest(x, y))
            return nullptr;
        for (CControl* child : children)
            if (child->DispatchMouseMove(x, y, false))
                return child;
    }
    ShowHoverHelp();
    OnMouseMove(x, y);
    return this;
}

void CControl::DispatchMouseLeave()
{
    for (CControl* child : children)
        child->DispatchMouseLeave();
    OnMouseLeave();
    if (infoPanel) {
        infoPanel->Clear(0);
        infoPanel->Refresh();
    }
}

void CControl::DispatchKeyDown(int vk)
{
    for (CControl* child : children)
        child->DispatchKeyDown(vk);
    OnKeyDown(vk);
}

void CControl::DispatchKeyUp(int vk)
{
    for (CControl* child : children)
        child->DispatchKeyUp(vk);
    OnKeyUp(vk);
}
