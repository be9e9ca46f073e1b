// The window-system side of the controls: blits from the back buffer, capture, cursors,
// settings, skins, fonts, the context menu and the value-entry dialog.
#include "host/controls/Control.h"
#include "host/controls/ControlPlatform.h"
#include "host/controls/win/Gdi.h"
#include "host/controls/win/ValueEntryDlg.h"

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/Settings.h"
#include "host/engine/win/TextWin.h"

namespace {
// The control whose value is being entered, for a dialog opened without one.
CControl* g_entryTarget = nullptr;

// Prefers the main window as owner of dialogs and menus; the fallback counts only while there is
// no main window. The result is null when both are.
HWND MainWindowOr(HWND fallback)
{
    HWND main = GetMainHwnd();
    return main ? main : fallback;
}

// A null module name gives the handle of the running executable, so resources can still be looked
// up when no instance has been set.
HINSTANCE Instance()
{
    HINSTANCE instance = GetInstance();
    return instance ? instance : GetModuleHandleA(nullptr);
}
} // namespace

// Buffer and window share one coordinate system, so the same absX and absY serve as source and
// target. A hidden control is painted over with bgColour on the screen only; its pixels in the
// back buffer stay.
void CControl::Blit()
{
    if (!hostWnd)
        return;
    HDC dc = GetDC(hostWnd);
    if (!dc)
        return;
    if (visible) {
        if (backDC)
            BitBlt(dc, absX, absY, width, height, backDC, absX, absY, SRCCOPY);
    } else {
        gdi::FillSolid(dc, absX, absY, absX + width, absY + height, bgColour);
    }
    ReleaseDC(hostWnd, dc);
}

// Takes window coordinates, not offsets into the control, and cuts them to the control's area:
// with absX 100 and width 50, an x2 of 200 becomes 150. Unlike Blit it does not look at visible.
void CControl::BlitRect(int x1, int y1, int x2, int y2)
{
    if (!hostWnd || !backDC)
        return;
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
    x1 = clamp(x1, absX - 1, absX + width);
    x2 = clamp(x2, absX, absX + width);
    y1 = clamp(y1, absY, absY + height);
    y2 = clamp(y2, absY, absY + height);
    // A rectangle that is reversed or lies wholly outside ends up empty here, before a device
    // context is fetched.
    if (x2 <= x1 || y2 <= y1)
        return;
    HDC dc = GetDC(hostWnd);
    if (!dc)
        return;
    BitBlt(dc, x1, y1, x2 - x1, y2 - y1, backDC, x1, y1, SRCCOPY);
    ReleaseDC(hostWnd, dc);
}

void CControl::Fill(COLORREF colour)
{
    // Both the screen and the back buffer, so that the next copy from the buffer does not bring
    // back what was filled over.
    gdi::FillSolid(backDC, absX, absY, absX + width, absY + height, colour);
    if (!hostWnd)
        return;
    HDC dc = GetDC(hostWnd);
    if (!dc)
        return;
    gdi::FillSolid(dc, absX, absY, absX + width, absY + height, colour);
    ReleaseDC(hostWnd, dc);
}

void ControlSetCapture(HWND window)
{
    if (window)
        SetCapture(window);
}

void ControlReleaseCapture()
{
    ReleaseCapture();
}

void ControlSetCursor(ControlCursor cursor)
{
    LPCSTR id = IDC_ARROW;
    if (cursor == ControlCursor::Hand)
        id = IDC_HAND;
    else if (cursor == ControlCursor::UpDown)
        id = IDC_SIZENS;
    // Cursors loaded with a null instance are shared system ones, so they must not be destroyed.
    SetCursor(LoadCursorA(nullptr, id));
}

int ControlReadSettingInt(const char* section, const char* name, int defaultValue)
{
    return SettingsReadInt(section, name, defaultValue);
}

void ControlShowStringMessage(int stringId)
{
    char text[1024];
    LoadLocalizedString(text, (UINT)stringId);
    UiMessageBox(GetMainHwnd(), text, "KOVA STUDIO", MB_OK);
}

// g_entryTarget is set just for the length of the call: WM_INITDIALOG can fall back on it, and no
// pointer to the control is left behind afterwards.
void ControlRunValueEntry(CControl* control)
{
    if (!control)
        return;
    g_entryTarget = control;
    UiDialogBoxParam(Instance(), MAKEINTRESOURCEA(kValueEntryDialog), MainWindowOr(control->hostWnd),
                     ValueEntryDlgProc, (LPARAM)control);
    g_entryTarget = nullptr;
}

void ControlShowContextMenu(CControl* control)
{
    if (!control)
        return;
    ControlHooks& hooks = GetControlHooks();
    // The control is announced before either kind of menu opens, because a menu command carries
    // only its id and not the control it was meant for.
    if (hooks.setContextMenuControl)
        hooks.setContextMenuControl(control);
    HWND owner = MainWindowOr(control->hostWnd);
    if (hooks.showMenuPopup) {
        hooks.showMenuPopup(owner, control->menuId, -1);
        return;
    }
    HMENU menu = LoadMenuA(Instance(), MAKEINTRESOURCEA(control->menuId));
    if (!menu)
        return;
    // A menu resource is loaded as a bar, while tracking needs a popup, so the first submenu is
    // shown. It belongs to the bar and goes with it in DestroyMenu.
    HMENU popup = GetSubMenu(menu, 0);
    if (popup) {
        int command = UiTrackPopupMenuAtCursor(popup, TPM_RIGHTBUTTON, owner);
        // Posted rather than sent, so the command is handled after this function has returned and
        // the menu is gone.
        if (command > 0 && owner)
            PostMessageA(owner, WM_COMMAND, (WPARAM)command, 0);
    }
    DestroyMenu(menu);
}

int ControlTrackMenu(HWND owner, const std::vector<ControlMenuItem>& items)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    for (const ControlMenuItem& item : items) {
        // Id 0 marks a separator, which leaves 0 free to mean that nothing was chosen or the menu
        // could not be made.
        if (item.id == 0) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING | (item.greyed ? MF_GRAYED : 0u) | (item.checked ? MF_CHECKED : 0u);
        AppendMenuA(menu, flags, (UINT_PTR)item.id, item.text.c_str());
    }
    POINT p{};
    GetCursorPos(&p);
    int command = UiTrackPopupMenu(menu, TPM_RIGHTBUTTON, p.x, p.y, owner);
    DestroyMenu(menu);
    return command;
}

// The old picture is released first, so a failed load leaves an empty skin rather than the
// previous one.
bool SkinLoad(SkinImage& skin, int resourceId)
{
    SkinFree(skin);
    HBITMAP bitmap = (HBITMAP)LoadImageA(Instance(), MAKEINTRESOURCEA(resourceId), IMAGE_BITMAP, 0, 0,
                                         LR_CREATEDIBSECTION);
    if (!bitmap)
        return false;
    BITMAP info{};
    GetObjectA(bitmap, sizeof(info), &info);
    skin.dc = CreateCompatibleDC(nullptr);
    skin.bitmap = bitmap;
    // The bitmap stays selected for the skin's whole life; the one it displaced is kept because
    // SkinFree has to put it back.
    skin.previous = (HBITMAP)SelectObject(skin.dc, bitmap);
    skin.width = info.bmWidth;
    skin.height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    return true;
}

// The new bitmap takes its colour format from the given context, or from the screen when that is
// null. A memory context passed here needs a colour bitmap selected, as a fresh one would give a
// monochrome result.
bool SkinCreate(SkinImage& skin, HDC compatible, int width, int height)
{
    SkinFree(skin);
    if (width <= 0 || height <= 0)
        return false;
    HDC screen = compatible ? nullptr : GetDC(nullptr);
    HDC base = compatible ? compatible : screen;
    skin.bitmap = CreateCompatibleBitmap(base, width, height);
    skin.dc = CreateCompatibleDC(base);
    if (screen)
        ReleaseDC(nullptr, screen);
    // SkinFree copes with a half-made skin: previous is still null at this point, so nothing is
    // selected back.
    if (!skin.bitmap || !skin.dc) {
        SkinFree(skin);
        return false;
    }
    skin.previous = (HBITMAP)SelectObject(skin.dc, skin.bitmap);
    skin.width = width;
    skin.height = height;
    return true;
}

// The order matters: GDI does not delete a bitmap that is still selected, so it is swapped out and
// the context deleted first. The final reset makes a second call harmless.
void SkinFree(SkinImage& skin)
{
    if (skin.dc) {
        if (skin.previous)
            SelectObject(skin.dc, skin.previous);
        DeleteDC(skin.dc);
    }
    if (skin.bitmap)
        DeleteObject(skin.bitmap);
    skin = SkinImage();
}

HFONT ControlCreateFont(const char* face, int height, int weight)
{
    // The negated height asks for character height without internal leading, so 10 means a
    // 10-pixel em. The caller owns the font and gives it back through ControlDeleteFont.
    return CreateFontA(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, face ? face : "");
}

void ControlDeleteFont(HFONT font)
{
    if (font)
        DeleteObject(font);
}

INT_PTR CALLBACK ValueEntryDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        CControl* target = lParam ? (CControl*)lParam : g_entryTarget;
        int x = target ? target->absX : 0, y = target ? target->absY : 0;
        // Stored with the dialog because later messages do not bring the control along; IDOK reads
        // it back from here.
        SetWindowLongPtrA(dialog, GWLP_USERDATA, (LONG_PTR)target);
        HWND reference = GetMainHwnd();
        if (target) {
            if (target->entryTitle)
                SetWindowTextA(dialog, target->entryTitle);
            char text[sizeof(target->valueText) + 1];
            CopyText(text, target->valueText);
            SetDlgItemTextA(dialog, kValueEntryEdit, text);
            if (target->hostWnd)
                reference = target->hostWnd;
        }
        RECT r{};
        // Places the dialog 20 right and 40 below the control's corner, counted from the window's
        // outer frame: left 100 and absX 30 give 150. With no reference window it stays where the
        // template put it.
        if (reference && GetWindowRect(reference, &r))
            SetWindowPos(dialog, nullptr, r.left + x + 20, r.top + y + 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            CControl* target = (CControl*)GetWindowLongPtrA(dialog, GWLP_USERDATA);
            if (target) {
                char text[512];
                GetDlgItemTextA(dialog, kValueEntryEdit, text, (int)sizeof(text));
                text[sizeof(text) - 1] = 0;
                // The text is read and applied while the dialog still exists; an emptied edit
                // field hands over an empty string.
                ApplyValueEntryText(target, text);
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        // Escape arrives here too; the control's value is not touched.
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
