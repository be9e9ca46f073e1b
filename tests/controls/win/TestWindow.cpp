/*
 * Turns window messages into calls on a list of controls and shows what they draw. Scripted input
 * goes through SendMessageA, so on the window's own thread it is fully routed before the call
 * returns and a test can check the result at once. Controls draw into a 32-bit memory bitmap,
 * which RedrawAll copies to the window and which Pixel and SaveBmp read directly. A press picks
 * the control that captures later moves and the release; without a capture, a move goes to the
 * first child that answers, and the control it returns becomes the hover control.
 */
#include "TestWindow.h"

#include <cstdio>

namespace {
const char* kClass = "KovaControlsTestWindow";
} // namespace

LRESULT CALLBACK CTestWindow::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until the constructor stores the pointer and again once the destructor clears it;
    // messages sent at those times fall through to DefWindowProcA.
    auto* w = (CTestWindow*)GetWindowLongPtrA(hwnd, GWLP_USERDATA);
    int x = (int)(unsigned short)LOWORD(lParam), y = (int)(unsigned short)HIWORD(lParam);
    if (w) {
        switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            w->RedrawAll();
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_PRINTCLIENT: // the back buffer is what the window shows
            BitBlt((HDC)wParam, 0, 0, w->width, w->height, w->backDC, 0, 0, SRCCOPY);
            return 0;
        case WM_LBUTTONDOWN:
            w->OnButtonDown(x, y, 0);
            return 0;
        case WM_RBUTTONDOWN:
            w->OnButtonDown(x, y, 1);
            return 0;
        case WM_LBUTTONUP:
            ReleaseCapture();
            w->OnButtonUp(x, y, 0);
            return 0;
        case WM_RBUTTONUP:
            w->OnButtonUp(x, y, 1);
            return 0;
        case WM_LBUTTONDBLCLK:
            w->OnDoubleClick(x, y);
            return 0;
        case WM_MOUSEMOVE:
            // Kept for WM_MOUSEWHEEL, which is routed by the last move's position and not by its
            // own lParam, so aim with MoveTo before calling Wheel.
            w->lastMoveX_ = x;
            w->lastMoveY_ = y;
            w->OnMouseMove(x, y);
            return 0;
        case WM_MOUSEWHEEL:
            w->OnMouseWheel(w->lastMoveX_, w->lastMoveY_, (unsigned)(DWORD)wParam);
            return 0;
        case WM_KEYDOWN:
            w->OnKeyDown((int)wParam);
            return 0;
        case WM_KEYUP:
            w->OnKeyUp((int)wParam);
            return 0;
        }
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

CTestWindow::CTestWindow(int w, int h, const char* title) : width(w), height(h)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = WndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kClass;
        RegisterClassA(&wc);
        registered = true;
    }
    // w and h are the client size, equal to the back buffer's. AdjustWindowRect adds the frame and
    // caption around it and makes left and top negative, hence the differences below.
    RECT r{0, 0, w, h};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    hwnd = CreateWindowA(kClass, title, WS_OVERLAPPEDWINDOW, 30, 30, r.right - r.left, r.bottom - r.top,
                         nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)this);

    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    // A negative height stores the rows top-down, so pixel (x, y) is bits_[y * width + x].
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(hwnd);
    backDC = CreateCompatibleDC(screen);
    backBitmap_ = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, (void**)&bits_, nullptr, 0);
    ReleaseDC(hwnd, screen);
    oldBitmap_ = (HBITMAP)SelectObject(backDC, backBitmap_);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
}

CTestWindow::~CTestWindow()
{
    // The controls go first, while the window and the back DC still exist.
    for (CControl* c : children)
        delete c;
    // Cleared before DestroyWindow, whose messages would otherwise reach an object with its
    // children already deleted.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    // A bitmap cannot be deleted while it is selected into a DC, so the DC's own one goes back in
    // first.
    SelectObject(backDC, oldBitmap_);
    DeleteDC(backDC);
    DeleteObject(backBitmap_);
}

void CTestWindow::Layout()
{
    for (CControl* c : children)
        c->Move(0, 0);
    RedrawAll();
}

// Children are drawn in the order they were added, so a later one covers an earlier one where they
// overlap.
void CTestWindow::RedrawAll()
{
    gdi::FillSolid(backDC, 0, 0, width, height, backgroundColour);
    for (CControl* c : children)
        c->Redraw(false);
    HDC dc = GetDC(hwnd);
    BitBlt(dc, 0, 0, width, height, backDC, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, dc);
    GdiFlush();
}

// Asks the children in order until one returns a control. The returned control, not the child
// asked, takes the capture, and only if its captureOnPress is set.
void CTestWindow::OnButtonDown(int x, int y, int button)
{
    captureControl = nullptr;
    for (CControl* c : children) {
        CControl* r = c->DispatchMouseDown(x, y, (std::uint8_t)button);
        if (r) {
            if (r->captureOnPress)
                captureControl = r;
            break;
        }
    }
}

// Only the capturing control hears of a release, and the first button to come up ends the capture,
// whichever it is.
void CTestWindow::OnButtonUp(int x, int y, int button)
{
    if (captureControl) {
        captureControl->DispatchMouseUp(x, y, (std::uint8_t)button);
        captureControl = nullptr;
    }
}

void CTestWindow::OnDoubleClick(int x, int y)
{
    // No capture is set here either, so the release that follows a double click reaches no
    // control.
    captureControl = nullptr;
    for (CControl* c : children)
        if (c->DispatchDoubleClick(x, y))
            break;
}

void CTestWindow::OnMouseMove(int x, int y)
{
    if (x == lastMouseX && y == lastMouseY)
        return;
    lastMouseX = x;
    lastMouseY = y;
    CControl* r = nullptr;
    if (captureControl) {
        r = captureControl->DispatchMouseMove(x, y, true);
    } else {
        for (CControl* c : children)
            if ((r = c->DispatchMouseMove(x, y, false)) != nullptr)
                break;
    }
    if (!r) {
        if (hoverControl)
            hoverControl->DispatchMouseLeave();
        hoverControl = nullptr;
        return;
    }
    // The old hover control is told to leave just when the answering control changes, not on each
    // move.
    if (r != hoverControl) {
        if (hoverControl)
            hoverControl->DispatchMouseLeave();
        hoverControl = r;
    }
}

void CTestWindow::OnMouseWheel(int x, int y, unsigned wheel)
{
    for (CControl* c : children)
        c->DispatchMouseWheel(x, y, (int)wheel);
}

void CTestWindow::OnKeyDown(int vk)
{
    for (CControl* c : children)
        c->DispatchKeyDown(vk);
}

void CTestWindow::OnKeyUp(int vk)
{
    for (CControl* c : children)
        c->DispatchKeyUp(vk);
}

void CTestWindow::Press(int x, int y, int button)
{
    SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageA(hwnd, button ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, button ? MK_RBUTTON : MK_LBUTTON,
                 MAKELPARAM(x, y));
}

void CTestWindow::Release(int x, int y, int button)
{
    SendMessageA(hwnd, button ? WM_RBUTTONUP : WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void CTestWindow::MoveTo(int x, int y)
{
    SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
}

void CTestWindow::Click(int x, int y, int button)
{
    Press(x, y, button);
    Release(x, y, button);
}

// Sends down, up, double click, up, the order Windows uses: the double-click message stands in for
// the second press.
void CTestWindow::DoubleClick(int x, int y)
{
    Click(x, y);
    SendMessageA(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
    Release(x, y);
}

void CTestWindow::DragTo(int x0, int y0, int x1, int y1, int steps)
{
    Press(x0, y0);
    // Multiplying before dividing makes the last step land exactly on the end point: from 10 to 20
    // in 4 steps the moves are at 12, 15, 17 and 20.
    for (int i = 1; i <= steps; ++i)
        SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON,
                     MAKELPARAM(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps));
    Release(x1, y1);
}

void CTestWindow::Wheel(int delta)
{
    SendMessageA(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)delta), 0);
}

void CTestWindow::Key(int vk)
{
    SendMessageA(hwnd, WM_KEYDOWN, (WPARAM)vk, 0);
    SendMessageA(hwnd, WM_KEYUP, (WPARAM)vk, 0);
}

COLORREF CTestWindow::Pixel(int x, int y) const
{
    GdiFlush();
    if (x < 0 || y < 0 || x >= width || y >= height)
        return kNoColour;
    // The bitmap holds 0x00RRGGBB but a COLORREF is 0x00BBGGRR, so the channels are taken apart
    // and repacked: 0x004080FF becomes RGB(64, 128, 255).
    std::uint32_t p = bits_[(size_t)y * width + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

COLORREF CTestWindow::ScreenPixel(int x, int y) const
{
    HDC dc = GetDC(hwnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

bool CTestWindow::SaveBmp(const std::string& path) const
{
    GdiFlush();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    ih.biSize = sizeof(ih);
    ih.biWidth = width;
    // Top-down again, so bits_ can be written as it stands; rows of 32-bit pixels need no padding.
    ih.biHeight = -height;
    ih.biPlanes = 1;
    ih.biBitCount = 32;
    ih.biCompression = BI_RGB;
    DWORD size = (DWORD)width * height * 4;
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(ih);
    fh.bfSize = fh.bfOffBits + size;
    bool ok = std::fwrite(&fh, sizeof(fh), 1, f) == 1 && std::fwrite(&ih, sizeof(ih), 1, f) == 1 &&
              std::fwrite(bits_, 1, size, f) == size;
    // The file is closed even after a failed write, and a failing fclose counts too, since
    // buffered data may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}
