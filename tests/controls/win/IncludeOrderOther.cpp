/*
 * Checks at compile time, with <windows.h> read first, that the controls' handle types are the
 * real Windows ones.
 */
#include <windows.h>

#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/SwitchCtrl.h"

#include <type_traits>

static_assert(std::is_same_v<decltype(CControl::hostWnd), HWND>);
static_assert(std::is_same_v<decltype(SkinImage::bitmap), HBITMAP>);

HWND IncludeOrderOtherWindow()
{
    CSwitchCtrl* s = nullptr;
    (void)s;
    return HWND_DESKTOP;
}
