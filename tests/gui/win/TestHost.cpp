/*
 * Plays the VST host for plug-in editors inside a test process: it loads or adopts an effect,
 * opens its editor in one shared top-level window, posts mouse and key input, and reads the drawn
 * pixels back. Edits reported by the plug-in arrive in HostCallback and go into a process-wide log
 * that tests read by parameter. An effect must be present before its editor opens, and teardown
 * runs the other way: editor, effect, library. Input is posted and then pumped on the calling
 * thread, so that thread must own the windows.
 */
#include "tests/gui/win/TestHost.h"

#include <png.h>
#include <winternl.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {
std::vector<HostEvent> g_log;
// Tests set parameters from other threads too, so callbacks may append while the test thread
// reads.
std::mutex g_logLock;
std::atomic<int> g_idleCalls{0};

VstIntPtr VSTCALLBACK HostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float opt)
{
    switch (opcode) {
    case audioMasterVersion:
        // Announces VST 2.4.
        return 2400;
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit: {
        std::lock_guard<std::mutex> lock(g_logLock);
        // Only an automate event carries a value; begin and end of an edit are stored with 0.
        g_log.push_back({opcode, index, opcode == audioMasterAutomate ? opt : 0.0f});
        return 1;
    }
    case audioMasterIdle:
        g_idleCalls++;
        return 1;
    default:
        return 0;
    }
}

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

const char kHostClass[] = "KovaTestHostWindow";
} // namespace

std::vector<HostEvent>& TestHost::Log()
{
    return g_log;
}

std::vector<HostEvent> TestHost::Gestures()
{
    // The copy is made under the lock, so a caller can walk it while other threads go on
    // appending.
    std::lock_guard<std::mutex> lock(g_logLock);
    return g_log;
}

// Keeps the order of arrival, so a caller can expect the begin of an edit at the front and its end
// at the back.
std::vector<HostEvent> TestHost::GesturesOf(VstInt32 index)
{
    std::vector<HostEvent> out;
    for (const HostEvent& e : Gestures())
        if (e.index == index)
            out.push_back(e);
    return out;
}

int TestHost::IdleCalls()
{
    return g_idleCalls.load();
}

void PumpMessages()
{
    MSG msg;
    // The null window takes messages for all windows of this thread, and the loop ends once the
    // queue is empty instead of waiting.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

DWORD GdiObjects()
{
    DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (n)
        return n;
    // Wine answers 0 there; it keeps the process's GDI objects in the handle table that the
    // PEB points to (entries of 24 bytes; the byte at offset 14 is 0 when the entry is free).
    using QueryProcess = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<QueryProcess>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    // Information class 0 asks for the basic process information, which holds the PEB address;
    // status 0 means success.
    PROCESS_BASIC_INFORMATION info{};
    if (!query || query(GetCurrentProcess(), 0, &info, sizeof(info), nullptr) != 0 || !info.PebBaseAddress)
        return 0;
    const auto* peb = reinterpret_cast<const unsigned char*>(info.PebBaseAddress);
    // The table pointer lies at a different PEB offset in 64-bit and 32-bit processes, so the
    // pointer size chooses it.
    const auto* table = *reinterpret_cast<const unsigned char* const*>(peb + (sizeof(void*) == 8 ? 0xF8 : 0x94));
    if (!table)
        return 0;
    DWORD count = 0;
    // Walks all 65536 slots; for slot 2 the byte tested is 2 * 24 + 14 = 62.
    for (size_t i = 0; i < 0x10000; ++i)
        if (table[i * 24 + 14] != 0)
            count++;
    return count;
}

TestHost::~TestHost()
{
    Unload();
}

bool TestHost::Load(const std::string& path)
{
    // A build path of the build machine lies on drive Z: under wine.
    std::string full = path;
    if (!full.empty() && full[0] == '/') {
        // For example "/build/a.dll" becomes "Z:\build\a.dll"; other paths pass unchanged.
        full = "Z:" + full;
        for (char& ch : full)
            if (ch == '/')
                ch = '\\';
    }
    library = LoadLibraryA(full.c_str());
    if (!library)
        return false;
    auto entry = reinterpret_cast<VstPluginMainProc>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "VSTPluginMain")));
    if (!entry)
        return false;
    effect = entry(HostCallback);
    if (!effect || effect->magic != kEffectMagic)
        return false;
    // Sample rate and block size are set while the effect is still switched off; effMainsChanged
    // with 1 then starts it.
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    Dispatch(effSetBlockSize, 0, 512);
    Dispatch(effMainsChanged, 0, 1);
    return true;
}

// Takes an effect that someone else loaded and will close. Whatever was held before is unloaded
// first; null leaves the host empty and returns false.
bool TestHost::Adopt(AEffect* loaded)
{
    Unload();
    effect = loaded;
    adopted = loaded != nullptr;
    return adopted;
}

void TestHost::Unload()
{
    // The editor goes first, since closing it still needs a dispatch to the effect.
    CloseEditor();
    // An adopted effect is only forgotten here, so the closing branch below skips it and its owner
    // keeps it running.
    if (adopted) {
        effect = nullptr;
        adopted = false;
    }
    if (effect) {
        Dispatch(effMainsChanged, 0, 0);
        Dispatch(effClose);
        effect = nullptr;
    }
    // Freed last, because the dispatcher's code lives in the library.
    if (library) {
        FreeLibrary(library);
        library = nullptr;
    }
}

VstIntPtr TestHost::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return effect ? effect->dispatcher(effect, opcode, index, value, ptr, opt) : 0;
}

// One top-level window serves every editor of the process: without a window manager, wine
// waits for one each time a top-level window goes away.
static HWND HostWindow(int w, int h)
{
    static HWND window = nullptr;
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    if (!window) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = HostWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kHostClass;
        RegisterClassA(&wc);
        window = CreateWindowExA(0, kHostClass, "Kova editor test", style, 0, 0, 100, 100, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    }
    // The wanted size is that of the client area. AdjustWindowRect grows the rectangle by the
    // frame and moves its left and top below zero, hence the differences below.
    RECT wr{0, 0, w, h};
    AdjustWindowRect(&wr, style, FALSE);
    SetWindowPos(window, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top, SWP_NOZORDER | SWP_NOACTIVATE);
    return window;
}

bool TestHost::OpenEditor(int* width, int* height)
{
    if (!effect || !(effect->flags & effFlagsHasEditor))
        return false;
    ERect* r = nullptr;
    if (!Dispatch(effEditGetRect, 0, 0, &r) || !r)
        return false;
    int w = r->right - r->left, h = r->bottom - r->top;
    if (width)
        *width = w;
    if (height)
        *height = h;
    window = HostWindow(w, h);
    if (!window)
        return false;
    Dispatch(effEditOpen, 0, 0, window);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    PumpMessages();
    Idle(2);
    // KOVA_GUI_HOLD_MS keeps a new editor on screen that long (for a look from outside).
    if (const char* hold = getenv("KOVA_GUI_HOLD_MS")) {
        DWORD until = GetTickCount() + (DWORD)atoi(hold);
        // The signed difference survives the wrap of the tick count: with until at 5 and the clock
        // at 0xFFFFFFF0 it is still 21.
        while ((int)(until - GetTickCount()) > 0) {
            Idle();
            Sleep(20);
        }
    }
    // Success is judged by the editor's window being there, not by the answer to effEditOpen.
    return Frame() != nullptr;
}

void TestHost::CloseEditor()
{
    if (!window)
        return;
    Dispatch(effEditClose);
    // Only the pointer is dropped; the shared window lives on for the next editor.
    window = nullptr;
    PumpMessages();
}

void TestHost::Idle(int times)
{
    for (int i = 0; i < times; ++i) {
        PumpMessages();
        Dispatch(effEditIdle);
    }
    // Handles what the last effEditIdle posted or invalidated.
    PumpMessages();
}

void TestHost::Click(int x, int y, bool right)
{
    HWND f = Frame();
    LPARAM at = MAKELPARAM(x, y);
    PostMessageA(f, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, at);
    // The release is queued before anything is pumped, so a handler that runs its own message loop
    // on the press already finds it.
    PostMessageA(f, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at);
    PumpMessages();
    Idle();
}

void TestHost::Drag(int x0, int y0, int x1, int y1, int steps, bool right)
{
    HWND f = Frame();
    const WPARAM held = right ? MK_RBUTTON : MK_LBUTTON;
    PostMessageA(f, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, held, MAKELPARAM(x0, y0));
    for (int i = 1; i <= steps; ++i) {
        // Each point is computed from the start, so rounding does not add up: 103 to 93 in 3 steps
        // gives 100, 97, 93.
        int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
        PostMessageA(f, WM_MOUSEMOVE, held, MAKELPARAM(x, y));
    }
    PostMessageA(f, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, MAKELPARAM(x1, y1));
    PumpMessages();
    Idle();
}

std::pair<DWORD, DWORD> TestHost::GdiAcrossReopening(const std::function<void()>& gestures)
{
    DWORD first = 0;
    for (int i = 0; i < 4; ++i) {
        gestures();
        Idle(3);
        CloseEditor();
        if (!OpenEditor())
            return {0, 0};
        // Counted after the first round, so objects created once and kept are already included;
        // three more rounds must not raise the number. Both counts are taken with the editor open.
        if (i == 0)
            first = GdiObjects();
    }
    return {first, GdiObjects()};
}

bool TestHost::Type(int x, int y, const char* text)
{
    // The field closes when its window loses the focus, as it does for a user; the window of
    // another test program starting meanwhile takes the activation from ours now and then, so a
    // field gone at once is clicked again with our window in front.
    HWND edit = nullptr;
    for (int attempt = 0; attempt < 3 && !edit; ++attempt) {
        SetForegroundWindow(GetAncestor(Frame(), GA_ROOT));
        Click(x, y);
        // Looks only among the direct children of the editor's frame.
        edit = FindWindowExA(Frame(), nullptr, "EDIT", nullptr);
    }
    if (!edit)
        return false;
    SetWindowTextA(edit, text);
    // Return commits the text, which replaced the whole content of the field.
    PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    PumpMessages();
    Idle();
    return true;
}

bool TestHost::Capture(std::vector<unsigned char>& bgr, int& w, int& h)
{
    HWND f = Frame();
    if (!f)
        return false;
    RECT rc;
    GetClientRect(f, &rc);
    w = rc.right;
    h = rc.bottom;
    HDC wdc = GetDC(f);
    HDC mem = CreateCompatibleDC(wdc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so row 0 is the top line.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(wdc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
    // GDI may batch drawing; the bits are complete only after the flush.
    GdiFlush();
    // Bitmap rows are padded to 4 bytes: a width of 854 needs 2562 and takes 2564. The copy below
    // drops the padding.
    int stride = (w * 3 + 3) & ~3;
    bgr.assign((size_t)w * h * 3, 0);
    for (int y = 0; y < h; ++y)
        memcpy(&bgr[(size_t)y * w * 3], static_cast<unsigned char*>(bits) + (size_t)y * stride, (size_t)w * 3);
    // A bitmap cannot be deleted while it is selected into a device context.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(f, wdc);
    return true;
}

TestHost::Picture TestHost::Snapshot()
{
    Picture picture;
    if (!Capture(picture.bgr, picture.w, picture.h))
        picture = Picture();
    return picture;
}

COLORREF TestHost::Picture::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= w || y >= h)
        return CLR_INVALID;
    const unsigned char* p = &bgr[((size_t)y * w + x) * 3];
    // Pixels are stored blue, green, red.
    return RGB(p[2], p[1], p[0]);
}

bool TestHost::SavePng(const std::string& path)
{
    std::vector<unsigned char> px;
    int w = 0, h = 0;
    if (!Capture(px, w, h))
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)w;
    image.height = (png_uint_32)h;
    image.format = PNG_FORMAT_BGR;
    return png_image_write_to_file(&image, path.c_str(), 0, px.data(), w * 3, nullptr) != 0;
}

TestAnswerer& Answerer()
{
    static TestAnswerer answerer;
    return answerer;
}

// Exported under its plain C name, so code in another module can look it up and share the answers
// the tests set.
extern "C" __declspec(dllexport) IUiAnswerer* KovaUiProcessAnswerer()
{
    return &Answerer();
}
