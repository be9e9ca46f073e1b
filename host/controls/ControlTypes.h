// Window and drawing handle types for the platform-free control code. The declarations match
// those of <windows.h> (STRICT handles), so either header may come first.
#pragma once

#include <cstdint>

struct HWND__;
typedef HWND__* HWND;
struct HDC__;
typedef HDC__* HDC;
struct HBITMAP__;
typedef HBITMAP__* HBITMAP;
struct HFONT__;
typedef HFONT__* HFONT;
#ifdef _WIN32
typedef unsigned long COLORREF;
#else
typedef std::uint32_t COLORREF;
#endif

// RGB as <windows.h> builds it.
constexpr COLORREF MakeColour(int r, int g, int b)
{
    return (COLORREF)((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

const COLORREF kColourKey = MakeColour(255, 0, 0);
const COLORREF kNoColour = (COLORREF)0xFFFFFFFF;
const COLORREF kPanelBackground = 0x303030;

// A skin bitmap loaded by resource id into its own memory device context, or a cached bitmap
// a control made for itself.
struct SkinImage {
    HBITMAP bitmap = nullptr;
    HBITMAP previous = nullptr;
    HDC dc = nullptr;
    int width = 0;
    int height = 0;
};

struct ControlRect {
    int left;
    int top;
    int right;
    int bottom;
};
