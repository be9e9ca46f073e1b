/*
 * Holds the geometry and mouse handling of small display controls, with no drawing beyond requests
 * for it. The zoom and splitter controls report through callbacks that may be null. The scope
 * lends its tap to the engine: TimerTick draws a full capture and then arms the next, and the
 * destructor takes the tap back before it goes. The meter turns a level into pixel lengths on
 * demand.
 */
#include "host/controls/DisplayCtrls.h"

#include "host/controls/ControlPlatform.h"
#include "host/engine/Audio.h"

#include <cmath>

// ---------------------------------------------------------------- zoom

CZoomCtrl::CZoomCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                     bool vertical_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr), vertical(vertical_ ? 1 : 0)
{
    SkinLoad(skin, vertical ? 207 : 206);
}

CZoomCtrl::~CZoomCtrl()
{
    SkinFree(skin);
}

int CZoomCtrl::Direction(int x, int y) const
{
    bool beyond = vertical ? y > absY + height / 2 : x > absX + width / 2;
    return beyond ? 1 : -1;
}

void CZoomCtrl::Draw()
{
    Paint(0);
}

void CZoomCtrl::OnMouseMove(int x, int y)
{
    ControlSetCursor(ControlCursor::Hand);
    Paint(Direction(x, y) > 0 ? 2 : 1);
    Blit();
}

void CZoomCtrl::OnMouseLeave()
{
    Paint(0);
    Blit();
}

void CZoomCtrl::OnMouseDown(int x, int y, std::uint8_t)
{
    if (onZoom)
        onZoom(Direction(x, y));
}

void CZoomCtrl::OnDoubleClick(int x, int y)
{
    // Windows sends a double-click message in place of the second press, so without this a fast
    // second click would not zoom.
    OnMouseDown(x, y, 0);
}

// ---------------------------------------------------------------- scope

CScopeCtrl::CScopeCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr)
{
}

void CScopeCtrl::Trace(const float* samples, std::vector<Point>& out) const
{
    out.clear();
    const float count = tap.sampleCount;
    // The negated test also refuses NaN. At least one sample is needed because samples[0] is read
    // unconditionally below.
    if (!(count >= 1.0f) || width <= 0)
        return;
    const float amp = (float)height * 0.9f * 0.5f;
    const float xscale = (float)width / count;
    const int centre = absY + height / 2;
    auto clamp = [](float v) { return v != v ? 0.0f : (v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v)); };
    out.push_back({absX, centre + (int)(clamp(samples[0]) * amp)});
    int lastX = 0;
    // The capacity bounds the buffer reads. Rounding up keeps the last sample of a fractional
    // count: 2.5 gives n = 3, so samples 0, 1 and 2 are used.
    const int n = count > (float)kScopeCapacity ? kScopeCapacity : (int)std::ceil(count);
    for (int i = 1; i < n && (float)i < count; ++i) {
        int x = (int)((float)i * xscale);
        // The first sample that falls in a new column stands for it. With 800 samples over 200
        // pixels, samples 4, 8 and 12 make the next points.
        if (x == lastX)
            continue;
        lastX = x;
        out.push_back({absX + x, centre + (int)(clamp(samples[i]) * amp)});
    }
}

CScopeCtrl::~CScopeCtrl()
{
    CAudio* audio = GetAudio();
    if (audio && audio->scope == &tap) {
        // The pointer goes before the hold-off, so a render that begins later no longer finds the
        // tap, which is destroyed as a member once this body ends.
        audio->scope = nullptr;
        CRenderHoldOff wait(audio);
    }
}

bool CScopeCtrl::TimerTick()
{
    if (!tap.Full())
        return false;
    Redraw(true);
    // Armed after the redraw, so the trace is drawn from the finished capture and not from the
    // next one.
    tap.Arm();
    return true;
}

// ---------------------------------------------------------------- meter

float VuFraction(float level)
{
    float v = level > 0.0f && level == level ? level : 0.0f;
    if (v <= 0.0f)
        return 0.0f;
    // 3.321928 is 1 / log10(2), so d counts octaves relative to full scale.
    float d = std::log10(v) * 3.321928f;
    // The two lines meet at d = -2 with 0.5. A level of 0.5 is d = -1 and gives 0.75; d = -10
    // gives 0.
    float f = d >= -2.0f ? d * 0.25f + 1.0f : (d + 2.0f) * 0.0625f + 0.5f;
    if (!(f > 0.0f))
        return 0.0f;
    return f > 1.0f ? 1.0f : f;
}

CVuCtrl::CVuCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_, float* level,
                 std::uint16_t bitmapId)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, level)
{
    SkinLoad(skin, bitmapId);
    halfWidth = skin.width / 2;
    bitmapHeight = skin.height;
}

CVuCtrl::~CVuCtrl()
{
    SkinFree(skin);
}

CVuCtrl::Layout CVuCtrl::ComputeLayout() const
{
    float f = VuFraction(value ? *value : 0.0f);
    Layout l;
    // For width 100, halfWidth 50 and level 0.5 the fraction is 0.75, so lit is 75 and src is 37.
    l.lit = (int)((float)width * f);
    l.src = (int)(f * (float)halfWidth);
    l.capLen = l.lit < 4 ? l.lit : 4;
    if (l.capLen > halfWidth)
        l.capLen = halfWidth;
    return l;
}

// ---------------------------------------------------------------- splitter

CSplitCtrl::CSplitCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr)
{
}

void CSplitCtrl::OnMouseDown(int x, int y, std::uint8_t)
{
    dragging = 1;
    pressX = x;
    lastY = y;
}

void CSplitCtrl::OnMouseMove(int, int y)
{
    ControlSetCursor(ControlCursor::UpDown);
    if (!dragging)
        return;
    if (onDrag)
        onDrag(y - lastY);
    // Updated even without a callback, so each report is the movement since the previous move, not
    // since the press.
    lastY = y;
}

void CSplitCtrl::OnMouseUp(int, int, std::uint8_t)
{
    dragging = 0;
}

void CSplitCtrl::OnSize(int cx, int cy)
{
    width = cx;
    height = cy;
    DrawAndBlit();
}

// ---------------------------------------------------------------- image

CImageCtrl::CImageCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr)
{
}

CImageCtrl::~CImageCtrl()
{
    SkinFree(picture);
}

void CImageCtrl::SetBitmap(std::uint16_t id)
{
    // The old picture is released first, so the member owns one bitmap at a time.
    SkinFree(picture);
    SkinLoad(picture, id);
    DrawAndBlit();
}
