// The shell's window tests: message pumping, screenshots of windows and the test's folder.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>

namespace shelltest {

inline void Pump(int ms)
{
    DWORD end = GetTickCount() + (DWORD)ms;
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    } while ((int)(end - GetTickCount()) > 0);
}

// The window as the screen shows it, into a 32-bit BMP (a dialog: its client area, since without
// a window manager its frame is not drawn).
// A rectangle of the screen as a 32-bit BMP.
inline bool SaveScreenBmp(const RECT& r, const std::string& path)
{
    int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    bool ok = false;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        BITMAPFILEHEADER fh{};
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof(fh) + sizeof(bi.bmiHeader);
        fh.bfSize = fh.bfOffBits + (DWORD)(w * h * 4);
        ok = std::fwrite(&fh, sizeof(fh), 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof(bi.bmiHeader), 1, f) == 1 &&
             std::fwrite(bits, 4, (size_t)w * h, f) == (size_t)w * h;
        ok = std::fclose(f) == 0 && ok;
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
}

inline bool SaveWindowBmp(HWND window, const std::string& path, bool clientOnly = false)
{
    RECT r;
    GetWindowRect(window, &r);
    if (clientOnly) {
        GetClientRect(window, &r);
        MapWindowPoints(window, nullptr, (POINT*)&r, 2);
    }
    return SaveScreenBmp(r, path);
}

inline std::string Dir()
{
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string p = exe;
    return p.substr(0, p.find_last_of("\\/") + 1);
}

} // namespace shelltest
