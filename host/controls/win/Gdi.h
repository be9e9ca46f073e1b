// Small GDI helpers of the controls: every one restores what it selected and deletes what it made.
#pragma once

#include "host/controls/ControlTypes.h"

#include <windows.h>

// See SwitchCtrl.h.
#ifdef DrawState
#undef DrawState
#endif

namespace gdi {

class Select {
  public:
    Select(HDC dc, HGDIOBJ object) : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
    ~Select()
    {
        if (old_)
            SelectObject(dc_, old_);
    }
    Select(const Select&) = delete;
    Select& operator=(const Select&) = delete;

  private:
    HDC dc_;
    HGDIOBJ old_;
};

void FillSolid(HDC dc, int left, int top, int right, int bottom, COLORREF colour);
// Transparent text in the colour and font (null: the one selected), DrawText flags as given.
void Text(HDC dc, const char* text, RECT rect, HFONT font, COLORREF colour, UINT format);
// Copies src (sx, sy, sw, sh) to dst (x, y, w, h), stretched, leaving the key colour out.
void KeyedCopy(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, COLORREF key);
// Plain stretched copy.
void StretchCopy(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh);
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour);

} // namespace gdi
