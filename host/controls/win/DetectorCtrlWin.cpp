// The pattern detector view drawn with GDI: the picture worked out by BuildDetectorPicture goes
// into the view's own screen-sized bitmap, which is copied to the back buffer.
#include "host/controls/win/Gdi.h"

#include "host/controls/ControlPlatform.h"
#include "host/controls/DetectorCtrl.h"

#include "host/engine/win/TextWin.h"

#include <map>

namespace {

// One pen per colour for a whole picture; deleted when it goes.
class Pens {
  public:
    // A pen must not be selected in a context when it is deleted, so a Pens object has to outlive
    // every gdi::Select that uses its pens.
    ~Pens()
    {
        for (auto& p : pens_)
            DeleteObject(p.second);
    }
    HPEN Get(COLORREF colour)
    {
        // The lookup inserts a null pen for a new colour, which is how a first use is recognised;
        // a failed creation is tried again next time.
        HPEN& pen = pens_[colour];
        if (!pen)
            pen = CreatePen(PS_SOLID, 1, colour);
        return pen;
    }

  private:
    std::map<COLORREF, HPEN> pens_;
};

void DrawLines(HDC dc, const std::vector<DetectorLine>& lines, Pens& pens)
{
    for (const DetectorLine& l : lines) {
        gdi::Select pen(dc, pens.Get(l.colour));
        MoveToEx(dc, l.x1, l.y1, nullptr);
        LineTo(dc, l.x2, l.y2);
    }
}

void DrawPath(HDC dc, const std::vector<DetectorPoint>& points, HPEN pen)
{
    // A single point has no segment to draw, and the check also protects points[0] from an empty
    // list.
    if (points.size() < 2)
        return;
    gdi::Select select(dc, pen);
    MoveToEx(dc, points[0].x, points[0].y, nullptr);
    for (size_t i = 1; i < points.size(); ++i)
        LineTo(dc, points[i].x, points[i].y);
}

} // namespace

// The bitmap is as large as the screen, so resizing the view needs no new one.
void CDetectorCtrl::CreatePicture()
{
    SkinCreate(grid, backDC, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    labelFont = CreateUiFont("", 10, false);
}

void CDetectorCtrl::FreePicture()
{
    SkinFree(grid);
    if (labelFont)
        DeleteObject(labelFont);
    labelFont = nullptr;
}

// Fills the whole control, including the strip above the grid that Paint leaves alone. Only the
// back buffer changes; showing it is up to the caller.
void CDetectorCtrl::Draw()
{
    if (!backDC || !visible)
        return;
    gdi::FillSolid(backDC, absX, absY, absX + width, absY + height, kPanelBackground);
    Paint(false);
}

// The bitmap's row 0 is the row just below topMargin, so height 200 with topMargin 20 uses 180
// rows. The side margins are cleared after DrawGrid, which cuts off whatever ran into them.
void CDetectorCtrl::Paint(bool blit)
{
    if (!grid.dc || !backDC)
        return;
    int h = height - topMargin;
    gdi::FillSolid(grid.dc, 0, 0, width, h, kPanelBackground);
    DrawGrid(firstStep);
    gdi::FillSolid(grid.dc, 0, 0, leftMargin, h, kPanelBackground);
    gdi::FillSolid(grid.dc, width - rightMargin, 0, width, h, kPanelBackground);
    BitBlt(backDC, absX, absY + topMargin, width, h, grid.dc, 0, 0, SRCCOPY);
    if (blit)
        BlitRect(absX, absY + topMargin, absX + width, absY + height);
}

// Later layers cover earlier ones: grid lines, labels, wave, curve, then the marks on top. Colours
// are COLORREFs with blue in the high byte, so 0xFF8080 is a light blue.
void CDetectorCtrl::DrawGrid(int first)
{
    HDC dc = grid.dc;
    if (!dc)
        return;
    DetectorPicture picture;
    BuildDetectorPicture(EngineDetectorSound(), first, width, height, leftMargin, topMargin, bottomMargin,
                         pixelsPerStep, picture);
    gdi::FillSolid(dc, picture.left, 0, picture.right, picture.bottom, kPanelBackground);
    Pens pens;
    DrawLines(dc, picture.grid, pens);
    for (const DetectorLabel& label : picture.labels)
        gdi::Text(dc, label.text, RECT{label.x + 2, 0, label.x + 42, 10}, labelFont, 0xA0A0A0,
                  DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
    DrawPath(dc, picture.wave, pens.Get(0xFF8080));
    DrawPath(dc, picture.curve, pens.Get(0xFFFFFF));
    DrawLines(dc, picture.marks, pens);
}
