// The platform-free control headers and <windows.h> agree on the handle types whichever comes
// first: this file includes the controls first, IncludeOrderOther.cpp <windows.h> first.
#include "host/controls/FaderCtrl.h"
#include "host/controls/SwitchCtrl.h"

#include <windows.h>

#include "host/controls/win/Gdi.h"

#include <gtest/gtest.h>

#include <type_traits>

HWND IncludeOrderOtherWindow();

TEST(IncludeOrder, HandleTypesAreTheSameInBothOrders)
{
    static_assert(std::is_same_v<decltype(CControl::hostWnd), HWND>);
    static_assert(std::is_same_v<decltype(CControl::backDC), HDC>);
    static_assert(std::is_same_v<COLORREF, DWORD>);
    EXPECT_EQ(IncludeOrderOtherWindow(), HWND_DESKTOP);
}
