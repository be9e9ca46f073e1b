// GDI implementation of the editor GUI classes.
#include "sdk/vstgui/vstgui.h"
#include "sdk/vstgui/aeffguieditor.h"

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"

#include <windows.h>
#include <objidl.h>

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

// Turns window messages into gestures on views, and paints the views with GDI into a back buffer
// that is then copied to the window. A button press runs the hit view's mouse method inside that
// one message; while it runs, doIdleStuff can pump further messages, which re-enter the frame and
// update the buttons and location the drawing context reports. Changed values leave controls dirty
// until the frame's next idle or paint redraws the whole picture. Objects are reference counted
// from one: a frame takes over its views' first reference, a view adds its own to its background.
// A drawing context must be destroyed before its device context is released, because its
// destructor restores that context's state.
const CColor kTransparentCColor{255, 255, 255, 0};
const CColor kBlackCColor{0, 0, 0, 255};
const CColor kWhiteCColor{255, 255, 255, 255};
const CColor kGreyCColor{127, 127, 127, 255};
const CColor kRedCColor{255, 0, 0, 255};
const CColor kGreenCColor{0, 255, 0, 255};
const CColor kBlueCColor{0, 0, 255, 255};
const CColor kYellowCColor{255, 255, 0, 255};

namespace {

// Finds the module that contains this very function, so that resources and the window class belong
// to the plug-in's library and not to the host's executable. The flag that leaves the reference
// count unchanged means this lookup does not keep the library loaded.
HINSTANCE ModuleInstance()
{
    static HMODULE module = nullptr;
    if (!module)
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&ModuleInstance), &module);
    return module;
}

// A COLORREF has no alpha, so pens, brushes and text made from it ignore the colour's alpha. The
// anti-aliased line is the one path here that passes alpha on.
COLORREF ToColorRef(const CColor& c)
{
    return RGB(c.red, c.green, c.blue);
}

// Counts bitmaps that hold a handle. A CBitmap whose load failed is neither added here nor
// subtracted by its destructor, so the two sides stay balanced.
std::atomic<int32_t> g_liveBitmaps{0};

// A PNG resource of this id decoded into a premultiplied 32-bit top-down DIB, or null.
HBITMAP LoadPngResource(HINSTANCE instance, int32_t id, CCoord& width, CCoord& height)
{
    HRSRC res = FindResourceA(instance, MAKEINTRESOURCEA(id), "PNG");
    if (!res)
        return nullptr;
    HGLOBAL global = LoadResource(instance, res);
    const void* data = global ? LockResource(global) : nullptr;
    DWORD bytes = SizeofResource(instance, res);
    if (!data || bytes < 8)
        return nullptr;

    // libpng's simplified reader works in two steps: the begin call reads the header and fills in
    // the size, the finish call decodes. Leaving between the two needs png_image_free, or the
    // reader's state leaks.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, bytes))
        return nullptr;
    // The limits also bound the memory: 8192 by 8192 pixels at 4 bytes is 268435456 bytes, which
    // still fits the 32-bit size arithmetic.
    if (image.width == 0 || image.height == 0 || image.width > 8192 || image.height > 8192) {
        png_image_free(&image);
        return nullptr;
    }
    // Blue, green, red, alpha is the byte order of a 32-bit DIB, so the pixels can be copied by
    // index without swapping channels.
    image.format = PNG_FORMAT_BGRA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return nullptr;
    }

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = (LONG)image.width;
    // A negative height makes the DIB top-down, matching the row order of the decoded PNG. Rows of
    // 32-bit pixels need no padding, so both buffers have the same layout and one running index
    // serves for both.
    info.bmiHeader.biHeight = -(LONG)image.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap)
            DeleteObject(bitmap);
        return nullptr;
    }
    auto* out = static_cast<unsigned char*>(bits);
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        // AlphaBlend with AC_SRC_ALPHA expects colours already multiplied by alpha. A channel of
        // 200 at alpha 128 becomes 200 * 128 / 255 = 100; at alpha 0 the colour becomes 0, and at
        // 255 it is unchanged.
        unsigned a = pixels[i + 3];
        out[i + 0] = (unsigned char)(pixels[i + 0] * a / 255);
        out[i + 1] = (unsigned char)(pixels[i + 1] * a / 255);
        out[i + 2] = (unsigned char)(pixels[i + 2] * a / 255);
        out[i + 3] = (unsigned char)a;
    }
    GdiFlush();
    width = (CCoord)image.width;
    height = (CCoord)image.height;
    return bitmap;
}

const char kFrameClass[] = "KovaEditorFrame";
int g_frameClassUsers = 0;

// Links a window to its CFrame. WM_NCCREATE carries the pointer given to CreateWindowExA, which is
// stored in the window's user data; messages that come before it, or after the frame's destructor
// has cleared it, find null and get the default handling. A result of -1 from handleMessage means
// not handled, so the frame cannot return -1 as a real answer.
LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* frame = reinterpret_cast<CFrame*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (frame) {
        intptr_t result = frame->handleMessage(message, wParam, lParam);
        if (result != -1)
            return result;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The window class is shared by the frames of this module and counted: the first user registers it
// and later ones just raise the count. A failed registration takes its count back, so a later
// frame tries again. Pair each success with one UnregisterFrameClass.
bool RegisterFrameClass()
{
    if (g_frameClassUsers++ > 0)
        return true;
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = ModuleInstance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kFrameClass;
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        g_frameClassUsers--;
        return false;
    }
    return true;
}

void UnregisterFrameClass()
{
    if (g_frameClassUsers > 0 && --g_frameClassUsers == 0)
        UnregisterClassA(kFrameClass, ModuleInstance());
}

// The mouse message carries the buttons, Shift and Control, but has no bit for Alt, which is
// therefore read from the keyboard state. A left press with Shift held gives kLButton | kShift =
// 9.
int32_t ButtonsFromWParam(WPARAM wParam)
{
    int32_t b = 0;
    if (wParam & MK_LBUTTON)
        b |= kLButton;
    if (wParam & MK_MBUTTON)
        b |= kMButton;
    if (wParam & MK_RBUTTON)
        b |= kRButton;
    if (wParam & MK_SHIFT)
        b |= kShift;
    if (wParam & MK_CONTROL)
        b |= kControl;
    if (GetKeyState(VK_MENU) < 0)
        b |= kAlt;
    return b;
}

// GDI+ draws the anti-aliased lines. It is started once and stays for the life of the
// process: its library is pinned, since it must not go away with a plug-in while it runs.
bool StartGdiplus()
{
    static int state = 0; // 1 started, -1 unavailable
    // The outcome is remembered either way, so a failed start is not tried again for each line
    // drawn.
    if (state == 0) {
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        state = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok ? 1 : -1;
        HMODULE pinned = nullptr;
        if (state == 1)
            GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "gdiplus.dll", &pinned);
    }
    return state == 1;
}

// Returns false when GDI+ is unavailable or a step fails; lineTo then draws the same line with a
// plain GDI pen. The graphics object and the pen live for this one call.
bool AntialiasedLine(HDC dc, const CPoint& a, const CPoint& b, const CColor& c, CCoord width)
{
    using namespace Gdiplus;
    if (!dc || !StartGdiplus())
        return false;
    GpGraphics* graphics = nullptr;
    if (DllExports::GdipCreateFromHDC(dc, &graphics) != Ok || !graphics)
        return false;
    DllExports::GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
    GpPen* pen = nullptr;
    const ARGB argb = ((ARGB)c.alpha << 24) | ((ARGB)c.red << 16) | ((ARGB)c.green << 8) | (ARGB)c.blue;
    bool ok = DllExports::GdipCreatePen1(argb, (REAL)std::max<CCoord>(width, 1), UnitPixel, &pen) == Ok && pen;
    if (ok) {
        DllExports::GdipSetPenStartCap(pen, LineCapRound);
        DllExports::GdipSetPenEndCap(pen, LineCapRound);
        // Half a pixel is added so that the line runs through pixel centres: the point (3, 4)
        // becomes (3.5, 4.5). On whole coordinates a one pixel line would be smeared over two rows
        // or columns.
        ok = DllExports::GdipDrawLine(graphics, pen, a.x + 0.5f, a.y + 0.5f, b.x + 0.5f, b.y + 0.5f) == Ok;
        DllExports::GdipDeletePen(pen);
    }
    DllExports::GdipDeleteGraphics(graphics);
    return ok;
}

struct StandardFont {
    const char* face;
    CCoord size;
};
// The entries stand in the order of the CFont values, which index this table directly. A new font
// must be added at the same position in both.
const StandardFont kStandardFonts[kNumStandardFonts] = {
    {"Arial", 12}, {"Arial", 18}, {"Arial", 14}, {"Arial", 12},
    {"Arial", 11}, {"Arial", 10}, {"Arial", 9},  {"Symbol", 13},
};

} // namespace

// ================================================================= CBitmap
CBitmap::CBitmap(int32_t id) : resourceID(id)
{
    HINSTANCE instance = ModuleInstance();
    handle = LoadPngResource(instance, id, width, height);
    if (handle) {
        alpha = true;
    } else {
        // Without a PNG resource the bitmap keeps alpha false, so blit copies it plainly or leaves
        // out the transparent colour and does not expect premultiplied pixels.
        handle = LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
        if (handle) {
            BITMAP bm{};
            GetObjectA(handle, sizeof(bm), &bm);
            width = bm.bmWidth;
            height = bm.bmHeight;
        }
    }
    if (handle)
        g_liveBitmaps++;
}

// The bitmap is made compatible with the screen, since one made from a fresh memory context would
// be monochrome. A width or height of zero or less leaves the object without a handle, and drawing
// it then does nothing.
CBitmap::CBitmap(CFrame& /*frame*/, CCoord w, CCoord h)
{
    if (w <= 0 || h <= 0)
        return;
    HDC screen = GetDC(nullptr);
    handle = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    if (handle) {
        width = w;
        height = h;
        g_liveBitmaps++;
    }
}

CBitmap::~CBitmap()
{
    if (handle) {
        DeleteObject(static_cast<HBITMAP>(handle));
        g_liveBitmaps--;
    }
}

int32_t CBitmap::liveCount()
{
    return g_liveBitmaps.load();
}

// The common path of the three draw methods: mode 0 copies, mode 1 leaves out the transparent
// colour, mode 2 blends with alphaValue. A missing handle, context or device context makes it
// return without drawing.
void CBitmap::blit(CDrawContext* context, const CRect& rect, const CPoint& offset, int mode, unsigned char alphaValue)
{
    if (!handle || !context || !context->getSystemContext())
        return;
    // The size is the smaller of the target and what is left of the bitmap, so nothing is
    // stretched. A 100 pixel wide bitmap drawn from offset 80 into a 40 pixel rectangle gives
    // min(40, 100 - 80) = 20 columns.
    CCoord w = std::min(rect.width(), width - offset.x);
    CCoord h = std::min(rect.height(), height - offset.y);
    if (w <= 0 || h <= 0 || offset.x < 0 || offset.y < 0)
        return;
    HDC dest = static_cast<HDC>(context->getSystemContext());
    HDC src = CreateCompatibleDC(dest);
    HGDIOBJ old = SelectObject(src, static_cast<HBITMAP>(handle));
    // A bitmap with its own alpha takes this branch in all modes, so its transparent colour has no
    // effect. Outside mode 2 the constant alpha is 255 and the pixels' own alpha decides; in mode
    // 2 the two are combined.
    if (alpha || mode == 2) {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, mode == 2 ? alphaValue : (BYTE)255, (BYTE)(alpha ? AC_SRC_ALPHA : 0)};
        AlphaBlend(dest, rect.left, rect.top, w, h, src, offset.x, offset.y, w, h, blend);
    } else if (mode == 1) {
        TransparentBlt(dest, rect.left, rect.top, w, h, src, offset.x, offset.y, w, h, ToColorRef(transparentColor));
    } else {
        BitBlt(dest, rect.left, rect.top, w, h, src, offset.x, offset.y, SRCCOPY);
    }
    // The bitmap has to leave the memory context before that is deleted, because a GDI bitmap can
    // be selected into just one context at a time and cannot be deleted while selected.
    SelectObject(src, old);
    DeleteDC(src);
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    blit(context, rect, offset, 0, 255);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    blit(context, rect, offset, 1, 255);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset, unsigned char alphaValue)
{
    blit(context, rect, offset, 2, alphaValue);
}

// ================================================================= CDrawContext
CDrawContext::CDrawContext(CFrame* frame, void* systemContext, void* window) : frame(frame), window(window)
{
    attachSystemContext(systemContext);
}

CDrawContext::~CDrawContext()
{
    releaseObjects();
}

// Saves the state of the context before changing anything, so that releaseObjects can hand it back
// as it was. A null context is allowed: the drawing methods then return without effect, which lets
// COffscreenContext attach its own context later.
void CDrawContext::attachSystemContext(void* dc)
{
    systemContext = dc;
    if (!dc)
        return;
    HDC hdc = static_cast<HDC>(dc);
    savedDc = SaveDC(hdc);
    SetBkMode(hdc, TRANSPARENT);
    SetROP2(hdc, R2_COPYPEN);
}

// Restoring the saved state comes first because it deselects this object's pen, brush and font;
// GDI does not delete objects that are still selected. The device context itself is not released
// here, that is left to whoever supplied it. A second call finds nothing left to do.
void CDrawContext::releaseObjects()
{
    if (systemContext) {
        HDC hdc = static_cast<HDC>(systemContext);
        if (savedDc)
            RestoreDC(hdc, savedDc);
        savedDc = 0;
    }
    if (pen)
        DeleteObject(static_cast<HGDIOBJ>(pen));
    if (brush)
        DeleteObject(static_cast<HGDIOBJ>(brush));
    if (font)
        DeleteObject(static_cast<HGDIOBJ>(font));
    if (clipRegion)
        DeleteObject(static_cast<HGDIOBJ>(clipRegion));
    pen = brush = font = clipRegion = nullptr;
    penValid = brushValid = false;
    systemContext = nullptr;
}

// Creates the pen when a line is about to be drawn, and only if colour or width changed since the
// last one. Several setter calls in a row thus cost one pen. The new pen is selected before the
// old one is deleted, as the old one is still in use until then.
void CDrawContext::selectPen()
{
    if (penValid || !systemContext)
        return;
    HDC hdc = static_cast<HDC>(systemContext);
    HPEN newPen = CreatePen(PS_SOLID, std::max<CCoord>(lineWidth, 1), ToColorRef(frameColor));
    SelectObject(hdc, newPen);
    if (pen)
        DeleteObject(static_cast<HGDIOBJ>(pen));
    pen = newPen;
    penValid = true;
}

// Works as selectPen does, for the fill colour. fillRect relies on it to leave a usable handle in
// brush, since it passes that handle to FillRect directly.
void CDrawContext::selectBrush()
{
    if (brushValid || !systemContext)
        return;
    HDC hdc = static_cast<HDC>(systemContext);
    HBRUSH newBrush = CreateSolidBrush(ToColorRef(fillColor));
    SelectObject(hdc, newBrush);
    if (brush)
        DeleteObject(static_cast<HGDIOBJ>(brush));
    brush = newBrush;
    brushValid = true;
}

// Marks the pen as outdated without touching GDI; the next selectPen builds it. An equal colour
// keeps the current pen.
void CDrawContext::setFrameColor(const CColor& color)
{
    if (color != frameColor)
        penValid = false;
    frameColor = color;
}

void CDrawContext::setFillColor(const CColor& color)
{
    if (color != fillColor)
        brushValid = false;
    fillColor = color;
}

void CDrawContext::setFontColor(const CColor& color)
{
    fontColor = color;
}

void CDrawContext::setLineWidth(CCoord width)
{
    if (width != lineWidth)
        penValid = false;
    lineWidth = width;
}

void CDrawContext::setDrawMode(CDrawMode mode)
{
    drawMode = mode;
    if (systemContext)
        SetROP2(static_cast<HDC>(systemContext), mode == kXorMode ? R2_XORPEN : R2_COPYPEN);
}

void CDrawContext::setFont(const char* face, CCoord size, int32_t style)
{
    if (!systemContext)
        return;
    if (!face)
        face = "Arial";
    // Views set their font on each draw, so a request for the face, size and style already
    // selected returns here without creating a new GDI font.
    if (font && size == fontSize && style == fontStyle && std::strcmp(face, fontFace) == 0)
        return;
    CopyText(fontFace, face);
    fontSize = size;
    fontStyle = style;
    // A negative height asks for the height of the characters; a positive one would mean the cell
    // height with its internal leading and give smaller text. Size 12 is passed as -12, and sizes
    // below 1 count as 1.
    HFONT newFont = CreateFontA(-std::max<CCoord>(size, 1), 0, 0, 0, (style & kBoldFace) ? FW_BOLD : FW_NORMAL,
                                (style & kItalicFace) ? TRUE : FALSE, (style & kUnderlineFace) ? TRUE : FALSE, FALSE,
                                ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                DEFAULT_PITCH | FF_SWISS, face);
    if (!newFont)
        return;
    SelectObject(static_cast<HDC>(systemContext), newFont);
    if (font)
        DeleteObject(static_cast<HGDIOBJ>(font));
    font = newFont;
}

// Resolves a table entry and passes it on to the overload by face name. An id outside the table
// falls back to kNormalFont; setFont(kNormalFontBig) gives Arial at 14, while
// setFont(kNormalFontBig, 20) keeps the face and uses 20.
void CDrawContext::setFont(CFont fontId, CCoord size, int32_t style)
{
    int index = (fontId >= 0 && fontId < kNumStandardFonts) ? fontId : kNormalFont;
    setFont(kStandardFonts[index].face, size > 0 ? size : kStandardFonts[index].size, style);
}

void CDrawContext::moveTo(const CPoint& p)
{
    penLocation = p;
    if (systemContext)
        MoveToEx(static_cast<HDC>(systemContext), p.x, p.y, nullptr);
}

// Draws from penLocation and moves it to p, so calls can be chained. The smooth path is tried
// first when it applies; if it fails, the GDI pen takes over.
void CDrawContext::lineTo(const CPoint& p)
{
    if (!systemContext)
        return;
    if (antialias && drawMode == kCopyMode &&
        AntialiasedLine(static_cast<HDC>(systemContext), penLocation, p, frameColor, lineWidth)) {
        penLocation = p;
        // GDI+ does not move the position of the device context, so it is brought in step with
        // penLocation here.
        MoveToEx(static_cast<HDC>(systemContext), p.x, p.y, nullptr);
        return;
    }
    selectPen();
    HDC hdc = static_cast<HDC>(systemContext);
    MoveToEx(hdc, penLocation.x, penLocation.y, nullptr);
    LineTo(hdc, p.x, p.y);
    penLocation = p;
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to)
{
    moveTo(from);
    lineTo(to);
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style)
{
    if (!systemContext)
        return;
    if (style != kDrawStroked)
        fillRect(rect);
    // The right and bottom edges of a CRect lie outside it, hence the - 1: a rectangle 0, 0, 10,
    // 10 gets its lines on 0 and 9. GDI's LineTo leaves out its end pixel, but the next side
    // begins there, so the four sides close the outline.
    if (style != kDrawFilled) {
        moveTo(CPoint(rect.left, rect.top));
        lineTo(CPoint(rect.right - 1, rect.top));
        lineTo(CPoint(rect.right - 1, rect.bottom - 1));
        lineTo(CPoint(rect.left, rect.bottom - 1));
        lineTo(CPoint(rect.left, rect.top));
    }
}

void CDrawContext::fillRect(const CRect& rect)
{
    if (!systemContext || rect.isEmpty())
        return;
    selectBrush();
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    FillRect(static_cast<HDC>(systemContext), &r, static_cast<HBRUSH>(brush));
}

void CDrawContext::drawEllipse(const CRect& rect, CDrawStyle style)
{
    if (!systemContext)
        return;
    HDC hdc = static_cast<HDC>(systemContext);
    selectPen();
    if (style == kDrawStroked) {
        // The empty stock brush keeps the inside untouched. The previous brush is put back
        // afterwards, because brushValid still promises that the brush of this object is the
        // selected one.
        HGDIOBJ old = SelectObject(hdc, GetStockObject(NULL_BRUSH));
        Ellipse(hdc, rect.left, rect.top, rect.right, rect.bottom);
        SelectObject(hdc, old);
    } else {
        selectBrush();
        if (style == kDrawFilled) {
            HGDIOBJ old = SelectObject(hdc, GetStockObject(NULL_PEN));
            // With the empty pen GDI draws the figure one pixel smaller on the right and bottom,
            // so the rectangle is enlarged by one to cover the same area as the outlined form.
            Ellipse(hdc, rect.left, rect.top, rect.right + 1, rect.bottom + 1);
            SelectObject(hdc, old);
        } else {
            Ellipse(hdc, rect.left, rect.top, rect.right, rect.bottom);
        }
    }
}

void CDrawContext::drawPoint(const CPoint& p, const CColor& color)
{
    if (systemContext)
        SetPixel(static_cast<HDC>(systemContext), p.x, p.y, ToColorRef(color));
}

void CDrawContext::drawString(const char* text, const CRect& rect, bool opaque, CHoriTxtAlign align)
{
    if (!systemContext || !text)
        return;
    HDC hdc = static_cast<HDC>(systemContext);
    // Text needs a font of its own, so the first string without an earlier setFont gets
    // kNormalFont. getStringWidth does the same, which keeps measured and drawn text alike.
    if (!font)
        setFont(kNormalFont);
    if (opaque)
        fillRect(rect);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, ToColorRef(fontColor));
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    // An ampersand is printed as it is and does not underline the next letter. Text longer than
    // the rectangle runs over its edges; callers that need a hard edge set a clip rectangle first.
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP;
    flags |= align == kLeftText ? DT_LEFT : align == kRightText ? DT_RIGHT : DT_CENTER;
    DrawTextA(hdc, text, -1, &r, flags);
}

CCoord CDrawContext::getStringWidth(const char* text)
{
    if (!systemContext || !text)
        return 0;
    if (!font)
        setFont(kNormalFont);
    SIZE s{};
    GetTextExtentPoint32A(static_cast<HDC>(systemContext), text, (int)std::strlen(text), &s);
    return s.cx;
}

// SelectClipRgn works with a copy of the region, so the handle kept here can be deleted at the
// next change while clipping is in force. The clip lasts until resetClipRect or until the saved
// state is restored.
void CDrawContext::setClipRect(const CRect& rect)
{
    if (!systemContext)
        return;
    if (clipRegion)
        DeleteObject(static_cast<HGDIOBJ>(clipRegion));
    clipRegion = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    SelectClipRgn(static_cast<HDC>(systemContext), static_cast<HRGN>(clipRegion));
}

void CDrawContext::resetClipRect()
{
    if (systemContext)
        SelectClipRgn(static_cast<HDC>(systemContext), nullptr);
    if (clipRegion)
        DeleteObject(static_cast<HGDIOBJ>(clipRegion));
    clipRegion = nullptr;
}

// The buttons come from the frame's tracked state, which follows the messages handled so far,
// while Shift, Control and Alt are read from the keyboard state. A gesture can therefore notice a
// modifier pressed halfway through. Without a frame no button is reported.
int32_t CDrawContext::getMouseButtons()
{
    int32_t b = frame ? frame->getMouseButtons() : 0;
    b &= (kLButton | kMButton | kRButton);
    if (GetKeyState(VK_SHIFT) < 0)
        b |= kShift;
    if (GetKeyState(VK_CONTROL) < 0)
        b |= kControl;
    if (GetKeyState(VK_MENU) < 0)
        b |= kAlt;
    return b;
}

void CDrawContext::getMouseLocation(CPoint& where)
{
    if (frame)
        frame->getCurrentLocation(where);
}

// ================================================================= COffscreenContext
COffscreenContext::COffscreenContext(CFrame* frame, CCoord w, CCoord h, const CColor& background)
    : CDrawContext(frame, nullptr), width(std::max<CCoord>(w, 1)), height(std::max<CCoord>(h, 1))
{
    // The base was built with a null context, so the memory context is made and attached here. The
    // bitmap is selected before attachSystemContext, which makes it part of the saved state:
    // restoring that state keeps the bitmap in place until the destructor swaps it out.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    ownBitmap = bmp;
    oldBitmap = SelectObject(dc, bmp);
    attachSystemContext(dc);
    setFillColor(background);
    fillRect(CRect(0, 0, width, height));
}

COffscreenContext::COffscreenContext(CDrawContext* context, CBitmap* bmp, bool /*drawInBitmap*/)
    : CDrawContext(context ? context->getFrame() : nullptr, nullptr), bitmap(bmp)
{
    // Holds the bitmap while this context draws into it, so the caller may drop its own reference.
    // The destructor gives this one back.
    if (bitmap)
        bitmap->remember();
    width = bitmap ? bitmap->getWidth() : 0;
    height = bitmap ? bitmap->getHeight() : 0;
    HDC dc = CreateCompatibleDC(context ? static_cast<HDC>(context->getSystemContext()) : nullptr);
    if (bitmap && bitmap->getHandle())
        oldBitmap = SelectObject(dc, static_cast<HBITMAP>(bitmap->getHandle()));
    attachSystemContext(dc);
}

COffscreenContext::~COffscreenContext()
{
    // releaseObjects clears systemContext, so the handle is kept aside first. Then the order
    // matters: restore the state, take the bitmap out, delete the context, and last delete the own
    // bitmap or drop the reference to the given one.
    HDC dc = static_cast<HDC>(systemContext);
    releaseObjects();
    if (dc) {
        if (oldBitmap)
            SelectObject(dc, static_cast<HGDIOBJ>(oldBitmap));
        DeleteDC(dc);
    }
    if (ownBitmap)
        DeleteObject(static_cast<HGDIOBJ>(ownBitmap));
    if (bitmap)
        bitmap->forget();
}

// Copies destRect's full size without clipping to this context's image, so offset plus size should
// stay within it. Exclusive or lets a second copy at the same place bring back what was there
// before.
void COffscreenContext::copyFrom(CDrawContext* dest, const CRect& destRect, const CPoint& offset)
{
    if (!dest || !dest->getSystemContext() || !systemContext)
        return;
    BitBlt(static_cast<HDC>(dest->getSystemContext()), destRect.left, destRect.top, destRect.width(),
           destRect.height(), static_cast<HDC>(systemContext), offset.x, offset.y,
           dest->getDrawMode() == kXorMode ? SRCINVERT : SRCCOPY);
}

// ================================================================= CView
CView::CView(const CRect& size) : size(size), mouseableArea(size) {}

CView::~CView()
{
    if (background)
        background->forget();
}

void CView::drawBackground(CDrawContext* context)
{
    if (!background)
        return;
    if (transparencyEnabled)
        background->drawTransparent(context, size);
    else
        background->draw(context, size);
}

// A view that overrides this must also end with setDirty(false), or the frame finds it dirty at
// each idle and redraws everything again.
void CView::draw(CDrawContext* context)
{
    drawBackground(context);
    setDirty(false);
}

void CView::mouse(CDrawContext*, CPoint&, int32_t) {}

bool CView::onWheel(CDrawContext*, const CPoint&, float)
{
    return false;
}

bool CView::hitTest(const CPoint& where, int32_t)
{
    return mouseableArea.pointInside(where);
}

// The mouse area is reset to the new rectangle too, so a special area has to be set again after a
// resize.
void CView::setViewSize(const CRect& rect)
{
    size = rect;
    mouseableArea = rect;
    setDirty();
}

// The new bitmap is remembered before the old one is forgotten. If the same bitmap is set again
// and this view holds its last reference, the other order would delete it in between. The caller
// keeps its own reference.
void CView::setBackground(CBitmap* bitmap)
{
    if (bitmap)
        bitmap->remember();
    if (background)
        background->forget();
    background = bitmap;
    setDirty();
}

void CView::setVisible(bool value)
{
    visible = value;
    setDirty();
}

void CView::doIdleStuff()
{
    if (parentFrame)
        parentFrame->doIdleStuff();
}

void CView::setCursor(CCursorType type)
{
    if (parentFrame)
        parentFrame->setCursor(type);
}

// ================================================================= CControl
CControl::CControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* bg)
    : CView(size), listener(listener), tag(tag)
{
    setBackground(bg);
    wantsFocus = true;
}

CControl::~CControl() = default;

// Clearing the flag also records the current value as the one last drawn, which isDirty compares
// against. The start values 0 for value and 1 for oldValue differ, so a new control counts as
// changed until its first draw.
void CControl::setDirty(bool v)
{
    if (!v)
        oldValue.store(getValue(), std::memory_order_release);
    CView::setDirty(v);
}

bool CControl::isDirty() const
{
    // Comparing the values means setValue need not mark anything: a value stored on another thread
    // shows up here at the next idle. A change that returns to the drawn value before that causes
    // no redraw.
    return getValue() != oldValue.load(std::memory_order_acquire) || CView::isDirty();
}

void CControl::beginEdit()
{
    if (parentFrame)
        parentFrame->beginEdit(tag);
}

void CControl::endEdit()
{
    if (parentFrame)
        parentFrame->endEdit(tag);
}

void CControl::bounceValue()
{
    float v = getValue();
    if (v > vmax)
        setValue(vmax);
    else if (v < vmin)
        setValue(vmin);
}

bool CControl::checkDefaultValue(CDrawContext* context, int32_t buttons)
{
    // The comparison is exact: control and the left button give 16 + 1 = 17, and with Shift held
    // as well the value is 25 and the click is treated as an ordinary one.
    if (buttons != (kControl | kLButton))
        return false;
    beginEdit();
    setValue(defaultValue);
    // The listener hears of the reset when the control is dirty, so resetting a clean control that
    // already shows its default sends nothing. The begin and end of the edit are reported in both
    // cases.
    if (isDirty())
        notify(context);
    endEdit();
    return true;
}

// One step adds distance times wheelInc and is then clamped: from 0.95 with distance 1 and step
// 0.1 the value becomes 1.05 and is brought back to 1.0. A further step at the limit leaves a
// drawn control clean, so the listener is not called again.
bool CControl::onWheel(CDrawContext* context, const CPoint&, float distance)
{
    beginEdit();
    setValue(getValue() + distance * wheelInc);
    bounceValue();
    if (isDirty())
        notify(context);
    endEdit();
    return true;
}

// ================================================================= CParamDisplay, CTextLabel
CParamDisplay::CParamDisplay(const CRect& size, CBitmap* bg, int32_t style)
    : CControl(size, nullptr, 0, bg), style(style)
{
    // A display takes no input of its own. The text edit and the option menu, which derive from
    // it, switch this back on in their constructors.
    wantsFocus = false;
}

// Shared by the text controls: ground, frame, shadow, then text, so that later parts lie on top.
// It clears the dirty state on each way out, even for kNoDrawStyle, since an undrawn control that
// stayed dirty would make each idle redraw the frame.
void CParamDisplay::drawText(CDrawContext* context, const char* text)
{
    if (style & kNoDrawStyle) {
        setDirty(false);
        return;
    }
    if (background) {
        drawBackground(context);
    } else if (!textTransparency) {
        context->setFillColor(backColor);
        context->fillRect(size);
    }
    if (!(style & (kNoFrame | k3DIn | k3DOut)) && !textTransparency) {
        context->setFrameColor(frameColor);
        context->drawRect(size);
    }
    if (!(style & kNoTextStyle) && text && *text) {
        context->setFont(fontId, fontSize, txtFace);
        CRect r = size;
        // Left and right aligned text keeps 2 pixels from the edges so it does not touch the
        // frame; centred text uses the full width.
        if (horiAlign != kCenterText)
            r.inset(2, 0);
        if (style & kShadowText) {
            CRect s = r;
            s.offset(1, 1);
            context->setFontColor(shadowColor);
            context->drawString(text, s, false, horiAlign);
        }
        context->setFontColor(fontColor);
        context->drawString(text, r, false, horiAlign);
    }
    setDirty(false);
}

void CParamDisplay::draw(CDrawContext* context)
{
    char text[256];
    if (stringConvert) {
        // The buffer starts as an empty string in case the converter writes nothing. The converter
        // gets no size, so it must stay within 256 bytes including the terminator. Without a
        // converter the value is printed with two decimals, 0.5 as 0.50.
        text[0] = 0;
        stringConvert(getValue(), text);
        text[sizeof(text) - 1] = 0;
    } else {
        std::snprintf(text, sizeof(text), "%2.2f", getValue());
    }
    drawText(context, text);
}

CTextLabel::CTextLabel(const CRect& size, const char* txt, CBitmap* bg, int32_t style) : CParamDisplay(size, bg, style)
{
    setText(txt);
}

void CTextLabel::setText(const char* txt)
{
    CopyText(text, txt ? txt : "");
    setDirty();
}

void CTextLabel::draw(CDrawContext* context)
{
    drawText(context, text);
}

// ================================================================= CTextEdit
namespace {
const char kTextEditProp[] = "KovaTextEdit";
const char kTextEditProcProp[] = "KovaTextEditProc";

// Sits in front of the edit field's own procedure and finds its control and that procedure through
// window properties. Enter and loss of focus commit, Escape cancels. endEditing destroys the
// field, so those cases return at once and pass nothing on to it.
LRESULT CALLBACK TextEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* edit = static_cast<CTextEdit*>(GetPropA(hwnd, kTextEditProp));
    auto oldProc = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kTextEditProcProp));
    if (edit) {
        switch (message) {
        case WM_GETDLGCODE:
            // Asks for all keys, so that a dialog of the host does not take Enter, Escape or Tab
            // before they reach the field.
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN) {
                edit->endEditing(true);
                return 0;
            }
            if (wParam == VK_ESCAPE) {
                edit->endEditing(false);
                return 0;
            }
            break;
        case WM_CHAR:
            // TranslateMessage turns Enter and Escape into characters as well; they are dropped
            // here since a single-line field would answer them with a beep.
            if (wParam == '\r' || wParam == 27)
                return 0;
            break;
        case WM_KILLFOCUS:
            edit->endEditing(true);
            return 0;
        default:
            break;
        }
    }
    return oldProc ? CallWindowProcA(oldProc, hwnd, message, wParam, lParam)
                   : DefWindowProcA(hwnd, message, wParam, lParam);
}
} // namespace

CTextEdit::CTextEdit(const CRect& size, CControlListener* l, int32_t t, const char* txt, CBitmap* bg, int32_t style)
    : CParamDisplay(size, bg, style)
{
    listener = l;
    tag = t;
    wantsFocus = true;
    setText(txt);
}

// A control that dies while being edited takes its field along. The text is discarded and the
// listener removed, because neither a commit nor a callback from a half destroyed object would
// make sense.
CTextEdit::~CTextEdit()
{
    if (editWindow) {
        listener = nullptr;
        endEditing(false);
    }
}

void CTextEdit::setText(const char* txt)
{
    CopyText(text, txt ? txt : "");
    setDirty();
}

void CTextEdit::getText(char* out) const
{
    if (out)
        CopyText(out, 256, text);
}

void CTextEdit::draw(CDrawContext* context)
{
    // While the field is open it shows the text itself, so the control paints just its ground
    // beneath it.
    drawText(context, editWindow ? "" : text);
}

// The click does not open the field directly: it asks the frame for the focus, which first takes
// it from the view that had it and then calls takeFocus here.
void CTextEdit::mouse(CDrawContext*, CPoint&, int32_t buttons)
{
    if (!(buttons & kLButton) || editWindow)
        return;
    if (parentFrame)
        parentFrame->setFocusView(this);
}

void CTextEdit::takeFocus()
{
    if (editWindow || !parentFrame || !parentFrame->getSystemWindow())
        return;
    HWND parent = static_cast<HWND>(parentFrame->getSystemWindow());
    // The field is a child of the frame's window and is placed one pixel inside the control, so
    // the control's frame line stays visible. A control 100 wide gets a field 98 wide, and tiny
    // ones get at least 4.
    HWND hwnd = CreateWindowExA(0, "EDIT", text, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_LEFT, size.left + 1,
                                size.top + 1, std::max<CCoord>(size.width() - 2, 4),
                                std::max<CCoord>(size.height() - 2, 4), parent, nullptr, ModuleInstance(), nullptr);
    if (!hwnd)
        return;
    CCoord px = fontSize > 0 ? fontSize : kStandardFonts[fontId >= 0 && fontId < kNumStandardFonts ? fontId : 3].size;
    HFONT f = CreateFontA(-px, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    if (f)
        SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
    editFont = f;
    // The control is stored before the procedure is replaced, so TextEditProc can find it from the
    // first message on. The return value of the replacement is the former procedure, kept for
    // forwarding and for endEditing to put back.
    SetPropA(hwnd, kTextEditProp, this);
    SetPropA(hwnd, kTextEditProcProp,
             reinterpret_cast<HANDLE>(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TextEditProc))));
    editWindow = hwnd;
    SendMessageA(hwnd, EM_SETSEL, 0, -1);
    SetFocus(hwnd);
    setDirty();
}

void CTextEdit::looseFocus()
{
    if (editWindow)
        endEditing(true);
}

// Closes the field once, whoever asks: a key, loss of focus, the frame or the destructor. The text
// is read first, since it is gone with the window. The listener comes last, when the field is
// closed and the control is back in its normal state.
void CTextEdit::endEditing(bool commit)
{
    if (!editWindow || ending)
        return;
    // Destroying a focused window sends it WM_KILLFOCUS, which would come back here. This flag
    // turns such a nested call away, and the former procedure and the removed properties keep the
    // message from reaching the control at all.
    ending = true;
    HWND hwnd = static_cast<HWND>(editWindow);
    if (commit) {
        char buffer[256] = {};
        GetWindowTextA(hwnd, buffer, sizeof(buffer));
        CopyText(text, buffer);
    }
    auto oldProc = GetPropA(hwnd, kTextEditProcProp);
    if (oldProc)
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc));
    RemovePropA(hwnd, kTextEditProp);
    RemovePropA(hwnd, kTextEditProcProp);
    // Cleared before the frame's focus is dropped below: setFocusView calls looseFocus on this
    // control, which then sees no field and does nothing.
    editWindow = nullptr;
    if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    if (editFont)
        DeleteObject(static_cast<HGDIOBJ>(editFont));
    editFont = nullptr;
    ending = false;
    setDirty();
    if (parentFrame && parentFrame->getFocusView() == this)
        parentFrame->setFocusView(nullptr);
    if (commit && listener) {
        HWND frameWindow = parentFrame ? static_cast<HWND>(parentFrame->getSystemWindow()) : nullptr;
        HDC dc = frameWindow ? GetDC(frameWindow) : nullptr;
        // The listener gets a real context for the frame's window, or one without a device
        // context, on which drawing has no effect. It is forgotten before ReleaseDC because its
        // destructor still restores the state of dc.
        auto* context = new CDrawContext(parentFrame, dc, frameWindow);
        listener->valueChanged(context, this);
        context->forget();
        if (dc)
            ReleaseDC(frameWindow, dc);
    }
}

// ================================================================= COptionMenu
COptionMenu::COptionMenu(const CRect& size, CControlListener* l, int32_t t, CBitmap* bg, CBitmap* bgPressed,
                         int32_t style)
    : CParamDisplay(size, bg, style), backgroundPressed(bgPressed)
{
    listener = l;
    tag = t;
    wantsFocus = true;
    if (backgroundPressed)
        backgroundPressed->remember();
    setValue(0.0f);
}

COptionMenu::~COptionMenu()
{
    if (backgroundPressed)
        backgroundPressed->forget();
}

// Inserts before index, or appends when index is negative or beyond the end. Later entries move up
// by one, from the last down so that none is overwritten. The current value is not adjusted, so an
// insert at or before the chosen entry makes the value point to another one.
bool COptionMenu::addEntry(const char* txt, int32_t index)
{
    if (nbEntries >= kMaxEntries)
        return false;
    if (index < 0 || index > nbEntries)
        index = nbEntries;
    for (int32_t i = nbEntries; i > index; --i)
        std::memcpy(entries[i], entries[i - 1], kEntryLength);
    CopyText(entries[index], txt ? txt : "");
    nbEntries++;
    // The value is an entry index, so the maximum is the last index: with 5 entries it is 4.
    setMax((float)std::max<int32_t>(nbEntries - 1, 0));
    return true;
}

bool COptionMenu::getEntry(int32_t index, char* out) const
{
    if (!out || index < 0 || index >= nbEntries)
        return false;
    CopyText(out, kEntryLength, entries[index]);
    return true;
}

void COptionMenu::removeAllEntry()
{
    nbEntries = 0;
    setMax(0.0f);
}

bool COptionMenu::setCurrent(int32_t index)
{
    if (index < 0 || index >= nbEntries)
        return false;
    setValue((float)index);
    return true;
}

// Returns -1 when the value points at no entry, as with an empty list or a value left over from a
// longer one. draw then shows an empty text.
int32_t COptionMenu::getCurrent() const
{
    int32_t i = (int32_t)getValue();
    return (i >= 0 && i < nbEntries) ? i : -1;
}

void COptionMenu::draw(CDrawContext* context)
{
    int32_t i = getCurrent();
    drawText(context, i >= 0 ? entries[i] : "");
}

void COptionMenu::mouse(CDrawContext* context, CPoint&, int32_t buttons)
{
    if (!(buttons & kLButton) || nbEntries == 0 || !parentFrame)
        return;
    HWND owner = static_cast<HWND>(parentFrame->getSystemWindow());
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    int32_t current = getCurrent();
    for (int32_t i = 0; i < nbEntries; ++i) {
        // Commands are numbered from 1 because the menu returns 0 when nothing is chosen.
        // Separators use up an index too: in the list A, -, B the entry B has index 2 and command
        // 3.
        if (std::strcmp(entries[i], "-") == 0)
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuA(menu, MF_STRING | (i == current ? MF_CHECKED : 0), (UINT_PTR)(i + 1), entries[i]);
    }
    // The menu opens below the control's lower left corner; the point is in frame coordinates and
    // has to be turned into screen coordinates.
    POINT p{size.left, size.bottom};
    if (owner) {
        ClientToScreen(owner, &p);
        if (!UiIsHeadless())
            SetForegroundWindow(GetAncestor(owner, GA_ROOT)); // so that the menu closes when left
    }
    // The edit is open while the menu is shown and is ended even when the menu is dismissed, so
    // the host sees a balanced pair. Choosing the current entry again still notifies the listener.
    beginEdit();
    int command = UiTrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY, p.x, p.y, owner);
    DestroyMenu(menu);
    if (command > 0 && command <= nbEntries) {
        lastResult = command - 1;
        setValue((float)lastResult);
        notify(context);
    }
    endEdit();
    setDirty();
}

// ================================================================= CFrame
CFrame::CFrame(const CRect& r, void* parent, AEffGUIEditor* ed) : CView(r), editor(ed), parentWindow(parent)
{
    // The frame is its own parent, so the view helpers that go through parentFrame work on it as
    // well.
    parentFrame = this;
    if (!RegisterFrameClass())
        return;
    // With a parent the frame is a visible child; without one it is a pop-up that starts hidden.
    // Clipping out child windows keeps the copy of the back buffer from painting over an open edit
    // field.
    DWORD styleBits = parent ? (WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN) : (WS_POPUP | WS_CLIPCHILDREN);
    classReference = true;
    guiThread = GetCurrentThreadId();
    // Passing this lets FrameProc store the pointer during creation, so handleMessage already runs
    // while window is still null. If creation fails, window stays null and drawing is skipped, but
    // the class reference is still given back by the destructor.
    window = CreateWindowExA(0, kFrameClass, "", styleBits, r.left, r.top, r.width(), r.height(),
                             static_cast<HWND>(parent), nullptr, ModuleInstance(), this);
}

CFrame::~CFrame()
{
    // The focus goes first, while the window and the views exist: an open text edit commits its
    // text and tells its listener now.
    if (focusView)
        setFocusView(nullptr);
    HWND hwnd = static_cast<HWND>(window);
    if (hwnd) {
        // Cutting the link before the window is destroyed keeps its last messages away from this
        // half destroyed object. WM_NCDESTROY is then not seen by the frame, which is why the back
        // buffer is released below.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
        window = nullptr;
    }
    // Also when the host destroyed the window first: the class must not outlive the module.
    if (classReference)
        UnregisterFrameClass();
    removeAll(true);
    releaseBackBuffer();
}

// Takes over the caller's reference without adding one. On false, for null or a full list of 512,
// the caller still owns the view. The order of adding is the drawing order, so a later view lies
// on top. The same view must not be added twice, or it would be forgotten twice.
bool CFrame::addView(CView* view)
{
    if (!view || nbViews >= kMaxViews)
        return false;
    views[nbViews++] = view;
    view->attached(this);
    view->setDirty(true);
    return true;
}

// The view leaves the list before removed and forget run, so the frame holds no pointer to it if
// it is deleted. With withForget false the reference goes back to the caller. The focus is dropped
// without looseFocus, so this alone does not commit an open text edit.
bool CFrame::removeView(CView* view, bool withForget)
{
    for (int32_t i = 0; i < nbViews; ++i) {
        if (views[i] != view)
            continue;
        if (focusView == view)
            focusView = nullptr;
        for (int32_t j = i; j + 1 < nbViews; ++j)
            views[j] = views[j + 1];
        views[--nbViews] = nullptr;
        view->removed();
        if (withForget)
            view->forget();
        return true;
    }
    return false;
}

// Takes the views off from the end and empties each slot before forgetting its view, so a callback
// from a destructor meets a consistent list.
void CFrame::removeAll(bool withForget)
{
    focusView = nullptr;
    while (nbViews > 0) {
        CView* v = views[--nbViews];
        views[nbViews] = nullptr;
        v->removed();
        if (withForget)
            v->forget();
    }
}

bool CFrame::isChild(const CView* view) const
{
    for (int32_t i = 0; i < nbViews; ++i)
        if (views[i] == view)
            return true;
    return false;
}

void CFrame::draw(CDrawContext* context)
{
    if (background) {
        background->draw(context, size);
    } else {
        context->setFillColor(backgroundColor);
        context->fillRect(CRect(0, 0, size.width(), size.height()));
    }
    for (int32_t i = 0; i < nbViews; ++i) {
        CView* v = views[i];
        if (v->isVisible())
            v->draw(context);
        else
            v->setDirty(false);
    }
    CView::setDirty(false);
}

// Creates the buffer at the first need and keeps it; its size is that of the frame at this moment.
// The bitmap is made from the window's context, since a new memory context would yield a
// monochrome one. On failure nothing is kept and the next draw tries again.
void CFrame::ensureBackBuffer()
{
    if (backDc || !window)
        return;
    HWND hwnd = static_cast<HWND>(window);
    HDC wdc = GetDC(hwnd);
    HDC dc = CreateCompatibleDC(wdc);
    HBITMAP bmp = CreateCompatibleBitmap(wdc, std::max<CCoord>(size.width(), 1), std::max<CCoord>(size.height(), 1));
    ReleaseDC(hwnd, wdc);
    if (!dc || !bmp) {
        if (dc)
            DeleteDC(dc);
        if (bmp)
            DeleteObject(bmp);
        return;
    }
    backDc = dc;
    backBitmap = bmp;
    backOld = SelectObject(dc, bmp);
}

// Needs the original bitmap back in the context before the own one can be deleted. It may be
// called repeatedly, as both WM_NCDESTROY and the destructor do.
void CFrame::releaseBackBuffer()
{
    if (!backDc)
        return;
    SelectObject(static_cast<HDC>(backDc), static_cast<HGDIOBJ>(backOld));
    DeleteObject(static_cast<HGDIOBJ>(backBitmap));
    DeleteDC(static_cast<HDC>(backDc));
    backDc = backBitmap = backOld = nullptr;
}

void CFrame::drawAll()
{
    if (!window)
        return;
    ensureBackBuffer();
    if (!backDc)
        return;
    {
        // The inner block ends the context before the copy, which gives backDc its saved state
        // back and frees the pens, brushes and fonts used for this picture.
        CDrawContext context(this, backDc, window);
        draw(&context);
    }
    HWND hwnd = static_cast<HWND>(window);
    HDC wdc = GetDC(hwnd);
    BitBlt(wdc, 0, 0, size.width(), size.height(), static_cast<HDC>(backDc), 0, 0, SRCCOPY);
    ReleaseDC(hwnd, wdc);
}

bool CFrame::onGuiThread() const
{
    return GetCurrentThreadId() == guiThread;
}

void CFrame::idle()
{
    // Only the thread that made the window draws; a host's idle call from another thread
    // leaves the changes for the next idle on the GUI thread.
    if (!window || inIdle || GetCurrentThreadId() != guiThread)
        return;
    // One dirty view is enough to redraw the whole frame, so the search stops at the first. Views
    // may overlap, and a full pass keeps their order right.
    bool any = CView::isDirty();
    for (int32_t i = 0; i < nbViews && !any; ++i)
        any = views[i]->isDirty();
    if (!any)
        return;
    // Guards against nesting: a view's draw that leads back to idle or to a paint message must not
    // start a second pass on the same back buffer.
    inIdle = true;
    drawAll();
    inIdle = false;
}

void CFrame::doIdleStuff()
{
    // With an editor its own idle step runs, which also gives the host time. The loop below serves
    // a frame without one and handles the whole queue in one go.
    if (editor) {
        editor->doIdleStuff();
        return;
    }
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    idle();
}

void CFrame::mouse(CDrawContext* context, CPoint& where, int32_t buttons)
{
    // Goes from the last added view to the first, the reverse of drawing, so the topmost view
    // under the mouse gets the click. The first hit ends the search.
    for (int32_t i = nbViews - 1; i >= 0; --i) {
        CView* v = views[i];
        if (!v->isVisible() || !v->getMouseEnabled() || !v->hitTest(where, buttons))
            continue;
        // Done before the click is handled, so an open text edit commits its text before another
        // view acts on it. A click on empty ground has the same effect further down.
        if (focusView && focusView != v)
            setFocusView(nullptr);
        // The gesture can lead to the view's removal from the frame, and this extra reference
        // keeps it alive until its mouse method has returned.
        v->remember();
        v->mouse(context, where, buttons);
        v->forget();
        return;
    }
    if (focusView)
        setFocusView(nullptr);
}

void CFrame::setCursor(CCursorType type)
{
    LPCSTR id = IDC_ARROW;
    switch (type) {
    case kCursorWait:
        id = IDC_WAIT;
        break;
    case kCursorHSize:
        id = IDC_SIZEWE;
        break;
    case kCursorVSize:
        id = IDC_SIZENS;
        break;
    case kCursorSizeAll:
        id = IDC_SIZEALL;
        break;
    case kCursorNESWSize:
        id = IDC_SIZENESW;
        break;
    case kCursorNWSESize:
        id = IDC_SIZENWSE;
        break;
    case kCursorNotAllowed:
        id = IDC_NO;
        break;
    case kCursorHand:
        id = IDC_HAND;
        break;
    default:
        break;
    }
    SetCursor(LoadCursorA(nullptr, id));
}

void CFrame::beginEdit(int32_t t)
{
    if (editor)
        editor->beginEdit(t);
}

void CFrame::endEdit(int32_t t)
{
    if (editor)
        editor->endEdit(t);
}

// focusView is changed before the callbacks run, so a nested call from looseFocus sees the new
// state and ends at once if it asks for the same view. The new view takes the focus only if the
// callback of the old one has not moved it elsewhere.
void CFrame::setFocusView(CView* view)
{
    if (view == focusView)
        return;
    CView* old = focusView;
    focusView = view;
    if (old)
        old->looseFocus();
    if (view && focusView == view)
        view->takeFocus();
}

// Runs a whole gesture inside one button message: a view's mouse method may loop on doIdleStuff
// until the tracked buttons are up. Capture keeps the mouse messages coming when the pointer
// leaves the window.
void CFrame::startGesture(int32_t buttons, const CPoint& where)
{
    HWND hwnd = static_cast<HWND>(window);
    trackedButtons = buttons;
    trackedLocation = where;
    inGesture = true;
    SetCapture(hwnd);
    // The pumped messages may close the editor, which forgets the frame. This reference keeps it
    // alive to the end of the method; window is then null, which the checks below look at.
    remember();
    HDC dc = GetDC(hwnd);
    auto* context = new CDrawContext(this, dc, hwnd);
    CPoint p = where;
    mouse(context, p, buttons);
    context->forget();
    ReleaseDC(hwnd, dc);
    inGesture = false;
    trackedButtons = 0;
    // The capture is released only if it is still ours, as another window may have taken it
    // meanwhile.
    if (window && GetCapture() == hwnd)
        ReleaseCapture();
    if (window)
        idle();
    forget();
}

intptr_t CFrame::handleMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    HWND hwnd = static_cast<HWND>(window);
    // The coordinates are signed 16-bit values. With the mouse captured it can be left of or above
    // the window: a low word of 0xFFFB has to become -5, not 65531.
    CPoint where((short)LOWORD(lParam), (short)HIWORD(lParam));
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        ensureBackBuffer();
        if (backDc) {
            // If a paint arrives during a drawing pass, the buffer is copied as it stands and not
            // drawn anew. BeginPaint and EndPaint run in any case, since they validate the area
            // and Windows would otherwise send WM_PAINT again and again.
            if (!inIdle) {
                inIdle = true;
                CDrawContext context(this, backDc, window);
                draw(&context);
                inIdle = false;
            }
            BitBlt(dc, 0, 0, size.width(), size.height(), static_cast<HDC>(backDc), 0, 0, SRCCOPY);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Reports the background as erased. The copy from the back buffer covers the frame, and
        // erasing first would make it flicker.
        return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
        // A second button during a gesture joins the running one and does not start a nested
        // gesture. It shows up in getMouseButtons at the view's next look.
        if (inGesture) {
            trackedButtons |= ButtonsFromWParam(wParam) & (kLButton | kMButton | kRButton);
            trackedLocation = where;
            return 0;
        }
        if (focusView)
            SetFocus(hwnd);
        startGesture(ButtonsFromWParam(wParam), where);
        return 0;
    case WM_MOUSEMOVE:
        if (inGesture)
            trackedLocation = where;
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        // The buttons follow the button messages only: a move synthesised by the system
        // must not end a gesture.
        if (inGesture) {
            trackedButtons &= ~(message == WM_LBUTTONUP ? kLButton : message == WM_RBUTTONUP ? kRButton : kMButton);
            trackedLocation = where;
        }
        return 0;
    case WM_CAPTURECHANGED:
        // lParam is the window that gets the capture. When it is another one, the release of the
        // button may not arrive here, so the buttons are cleared and a waiting gesture can end.
        if (inGesture && reinterpret_cast<HWND>(lParam) != hwnd)
            trackedButtons = 0;
        return 0;
    case WM_SETCURSOR:
        if (inGesture)
            return TRUE;
        return -1;
    case WM_DESTROY:
        // A view still waiting in its gesture sees the buttons released and can leave its loop.
        trackedButtons = 0;
        return 0;
    case WM_NCDESTROY:
        // The last message of the window, also when the host destroys it before the frame. With
        // window null, later idle calls and the destructor leave the dead handle alone.
        window = nullptr;
        releaseBackBuffer();
        return -1;
    default:
        return -1;
    }
}

// ================================================================= AEffGUIEditor
AEffGUIEditor::AEffGUIEditor(AudioEffect* e) : AEffEditor(e)
{
    if (e)
        e->setEditor(this);
}

AEffGUIEditor::~AEffGUIEditor()
{
    if (frame) {
        // Drops the editor's reference; the frame and its views are deleted here unless a running
        // gesture still holds the frame.
        frame->forget();
        frame = nullptr;
    }
}

// Hands out a pointer to the editor's own rectangle, which the caller must not free and which is
// valid as long as the editor. It is all zero until a derived editor fills it in.
bool AEffGUIEditor::getRect(ERect** r)
{
    if (!r)
        return false;
    *r = &rect;
    return true;
}

// Just records the host's window. A derived editor creates its frame and views in its own open,
// and undoes that in close, as the base leaves frame alone until it is destroyed.
bool AEffGUIEditor::open(void* parentWindow)
{
    systemWindow = parentWindow;
    return true;
}

void AEffGUIEditor::close()
{
    systemWindow = nullptr;
}

// While a gesture's step runs, a host idle reaching this through masterIdle or a dispatched
// message is ignored, since that step redraws by itself.
void AEffGUIEditor::idle()
{
    if (inIdleStuff)
        return;
    if (frame)
        frame->idle();
}

void AEffGUIEditor::setParameter(VstInt32, float) {}

void AEffGUIEditor::beginEdit(VstInt32 index)
{
    if (effect)
        effect->beginEdit(index);
}

void AEffGUIEditor::endEdit(VstInt32 index)
{
    if (effect)
        effect->endEdit(index);
}

void AEffGUIEditor::doIdleStuff()
{
    if (inIdleStuff)
        return;
    inIdleStuff = true;
    // At most one mouse message a pass, so that a gesture sees every position.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The quit message belongs to the host's own loop, so it is posted again for that loop
            // to find after the gesture has unwound.
            PostQuitMessage((int)msg.wParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
            break;
    }
    // The redraw comes before the host's idle, so the picture already follows the mouse if the
    // host takes long.
    if (frame)
        frame->idle();
    if (effect)
        effect->masterIdle();
    inIdleStuff = false;
    // Waits up to 10 milliseconds but returns earlier when new input arrives. A gesture loop that
    // calls this repeatedly thus stays responsive without using a whole processor. The flag is
    // already cleared, since the step's work is done.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
}
