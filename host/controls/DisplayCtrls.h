// Small display controls: zoom buttons, the oscilloscope, the level meter, the splitter bar and a
// static picture. Their geometry is worked out here; drawing is in win/ (nothing natively).
#pragma once

#include "host/controls/Control.h"
#include "host/engine/ScopeTap.h"

#include <cstdint>
#include <vector>

// A pair of zoom buttons (minus, plus) from one skin of four pieces: minus, minus highlighted,
// plus, plus highlighted; in a row (bitmap 206) or, vertical, in a column (207).
class CZoomCtrl : public CControl {
  public:
    CZoomCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, bool vertical);
    ~CZoomCtrl() override;

    void Draw() override;
    void OnMouseMove(int x, int y) override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnDoubleClick(int x, int y) override;
    void OnMouseLeave() override;

    // 0 plain, 1 minus highlighted, 2 plus highlighted.
    void Paint(int state);
    // +1 for a point beyond the middle, else -1 (the middle itself zooms out).
    int Direction(int x, int y) const;

    std::uint8_t vertical;
    void (*onZoom)(int direction) = nullptr;
    SkinImage skin;
};

// The main window's oscilloscope: the two traces of the engine's scope tap.
class CScopeCtrl : public CControl {
  public:
    CScopeCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height);
    // Takes its tap away from the engine first (the render may be feeding it).
    ~CScopeCtrl() override;

    void Draw() override;
    // The 40 ms timer: once the capture holds sampleCount samples, redraws with blit and arms the
    // trigger again. True when it redrew.
    bool TimerTick();

    struct Point {
        int x, y;
    };
    // The trace of one buffer: the start point, then a point per new pixel column.
    void Trace(const float* samples, std::vector<Point>& out) const;

    // The tap the engine's render fills (CAudio::scope points here).
    CScopeTap tap;
};

// The visible fraction of a level meter for a linear level (1.0 full scale): the top half spans
// two octaves (-12 dB at half), the eight octaves below share the bottom half.
float VuFraction(float level);

// A level meter drawn from a two-half bitmap: left half lit, right half unlit.
class CVuCtrl : public CControl {
  public:
    CVuCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, float* level,
            std::uint16_t bitmapId);
    ~CVuCtrl() override;

    void Draw() override;

    struct Layout {
        int lit;    // lit pixels from the left
        int src;    // source columns of the lit part
        int capLen; // pixels redrawn unstretched at the lit part's end
    };
    Layout ComputeLayout() const;

    SkinImage skin;
    int halfWidth = 0;
    int bitmapHeight = 0;
};

// A splitter bar between two panes: dragging it reports the vertical movement.
class CSplitCtrl : public CControl {
  public:
    CSplitCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height);

    void Draw() override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;
    void OnSize(int cx, int cy) override;

    void (*onDrag)(int dy) = nullptr;
    int pressX = 0;
    int lastY = 0;
    std::uint8_t dragging = 0;
};

// A static picture given by bitmap resource id (none at first).
class CImageCtrl : public CControl {
  public:
    CImageCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height);
    ~CImageCtrl() override;

    void Draw() override;
    void SetBitmap(std::uint16_t id);

    SkinImage picture;
};
