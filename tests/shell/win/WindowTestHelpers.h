// The shell's window tests: message pumping, screenshots of windows and the test's folder.
#pragma once
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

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

// A 32-bit picture drawn by GDI (black where nothing is drawn), saved as a BMP.
class BmpCanvas {
  public:
    BmpCanvas(int width, int height) : w(width), h(height)
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        header = bi.bmiHeader;
        bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bmp);
        ReleaseDC(nullptr, screen);
    }
    ~BmpCanvas()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    BmpCanvas(const BmpCanvas&) = delete;
    BmpCanvas& operator=(const BmpCanvas&) = delete;
    bool Save(const std::string& path)
    {
        GdiFlush();
        if (!bits)
            return false;
        bool ok = false;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            BITMAPFILEHEADER fh{};
            fh.bfType = 0x4D42;
            fh.bfOffBits = sizeof(fh) + sizeof(header);
            fh.bfSize = fh.bfOffBits + (DWORD)(w * h * 4);
            ok = std::fwrite(&fh, sizeof(fh), 1, f) == 1 && std::fwrite(&header, sizeof(header), 1, f) == 1 &&
                 std::fwrite(bits, 4, (size_t)w * h, f) == (size_t)w * h;
            ok = std::fclose(f) == 0 && ok;
        }
        return ok;
    }
    HDC dc = nullptr;

  private:
    int w, h;
    BITMAPINFOHEADER header{};
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    void* bits = nullptr;
};

// A rectangle of the screen as a 32-bit BMP.
inline bool SaveScreenBmp(const RECT& r, const std::string& path)
{
    BmpCanvas canvas(r.right - r.left, r.bottom - r.top);
    HDC screen = GetDC(nullptr);
    BitBlt(canvas.dc, 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return canvas.Save(path);
}

inline BOOL CALLBACK CollectOpenMenu(HWND h, LPARAM list)
{
    char cls[16] = "";
    GetClassNameA(h, cls, sizeof cls);
    if (IsWindowVisible(h) && std::string(cls) == "#32768")
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
    return TRUE;
}

// The window's client area as it draws it (WM_PRINTCLIENT) and, over it, this thread's open
// popup menus as they draw themselves (WM_PRINT), placed as on the screen within area (screen
// coordinates), black elsewhere: no other window on the display shows through.
inline bool SaveOwnPixelsBmp(HWND window, const RECT& area, const std::string& path)
{
    BmpCanvas canvas(area.right - area.left, area.bottom - area.top);
    POINT client{0, 0};
    ClientToScreen(window, &client);
    SetViewportOrgEx(canvas.dc, client.x - area.left, client.y - area.top, nullptr);
    SendMessageA(window, WM_PRINTCLIENT, (WPARAM)canvas.dc, PRF_CLIENT);
    std::vector<HWND> menus; // topmost first
    EnumThreadWindows(GetCurrentThreadId(), &CollectOpenMenu, (LPARAM)&menus);
    SetViewportOrgEx(canvas.dc, 0, 0, nullptr);
    for (auto m = menus.rbegin(); m != menus.rend(); ++m) {
        // Each menu draws at the origin of a picture of its own (it clips to its own size).
        RECT r;
        GetWindowRect(*m, &r);
        BmpCanvas menu(r.right - r.left, r.bottom - r.top);
        SendMessageA(*m, WM_PRINT, (WPARAM)menu.dc, PRF_NONCLIENT | PRF_ERASEBKGND | PRF_CLIENT);
        BitBlt(canvas.dc, r.left - area.left, r.top - area.top, r.right - r.left, r.bottom - r.top, menu.dc, 0, 0,
               SRCCOPY);
    }
    return canvas.Save(path);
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
