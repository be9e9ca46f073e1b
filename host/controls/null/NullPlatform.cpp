/*
 * Stands in for the window system: calls are counted or recorded in one shared NullPlatform, and
 * answers come from the settings, skin sizes and callbacks placed in it. Painting does nothing,
 * but the control logic around it still runs. ResetNullPlatform replaces the whole record,
 * callbacks included, so a setup has to follow the reset.
 */
#include "host/controls/null/NullPlatform.h"

#include "host/controls/Control.h"
#include "host/controls/FaderCtrl.h"
#include "host/controls/InfoCtrl.h"
#include "host/controls/KnobCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/SwitchFaderCtrl.h"

namespace {
NullPlatform g_null;
} // namespace

NullPlatform& GetNullPlatform()
{
    return g_null;
}

void ResetNullPlatform()
{
    g_null = NullPlatform();
}

void ControlSetCapture(HWND)
{
    ++g_null.captures;
}

void ControlReleaseCapture()
{
    ++g_null.releases;
}

void ControlSetCursor(ControlCursor cursor)
{
    g_null.cursor = cursor;
}

int ControlReadSettingInt(const char* section, const char* name, int defaultValue)
{
    // Section and name are joined with a slash, so an entry is stored under a key such as
    // "Settings/DisplayInfoMessagesEnglish".
    auto it = g_null.settings.find(std::string(section) + "/" + name);
    return it == g_null.settings.end() ? defaultValue : it->second;
}

void ControlShowStringMessage(int stringId)
{
    ++g_null.messages;
    g_null.lastMessageId = stringId;
}

void ControlRunValueEntry(CControl* control)
{
    // The entry starts from the control's valueText, or from an empty text when there is no
    // control.
    std::string text = control && control->valueText[0] ? control->valueText : "";
    // Without a valueEntry callback, or when it returns false, the entry counts as cancelled and
    // nothing is applied.
    if (g_null.valueEntry && g_null.valueEntry(control, text))
        ApplyValueEntryText(control, text.c_str());
}

void ControlShowContextMenu(CControl* control)
{
    ControlHooks& hooks = GetControlHooks();
    // The control is handed over before the popup opens, so the popup hook can rely on it being
    // set.
    if (hooks.setContextMenuControl)
        hooks.setContextMenuControl(control);
    if (hooks.showMenuPopup)
        hooks.showMenuPopup(nullptr, control->menuId, -1);
    ++g_null.menus;
}

int ControlTrackMenu(HWND, const std::vector<ControlMenuItem>& items)
{
    ++g_null.trackedMenus;
    g_null.lastMenu = items;
    // With no callback the answer is 0, which matches none of the preset menu's commands, as those
    // start at 1.
    return g_null.menuAnswer ? g_null.menuAnswer(items) : 0;
}

bool SkinLoad(SkinImage& skin, int resourceId)
{
    // Only sizes are kept, no pixels. An id without an entry in skinSizes fails and leaves the
    // skin as it was.
    auto it = g_null.skinSizes.find(resourceId);
    if (it == g_null.skinSizes.end())
        return false;
    skin.width = it->second.first;
    skin.height = it->second.second;
    return true;
}

bool SkinCreate(SkinImage& skin, HDC, int width, int height)
{
    skin.width = width;
    skin.height = height;
    return true;
}

void SkinFree(SkinImage& skin)
{
    // Back to the default state, so freeing the same skin twice changes nothing further.
    skin = SkinImage();
}

HFONT ControlCreateFont(const char*, int, int)
{
    // Controls therefore hold a null font here, and ControlDeleteFont has to accept one.
    return nullptr;
}

void ControlDeleteFont(HFONT) {}

// Without a window system blits and draws do nothing.
void CControl::Blit() {}

void CControl::BlitRect(int, int, int, int) {}

void CControl::Fill(COLORREF) {}

void CInfoCtrl::Draw() {}

void CFaderCtrl::Draw() {}

void CKnobCtrl::Draw()
{
    // Kept although nothing is painted, because the angle is state that the knob's logic uses
    // between draws.
    if (!dragging) // a drag keeps its own angle: turned slowly it leaves the default's dead zone
        SyncAngle();
}

void CSwitchCtrl::Draw()
{
    DrawState(false);
}

void CSwitchCtrl::DrawState(bool) {}

void CSwitchFaderCtrl::Draw() {}

void CScrollbarCtrl::Paint(int, int, int) {}

void CScrollbarCtrl::DrawThumb(int) {}

void CScrollbarCtrl::DrawArrows(int) {}
