// The parameter-event editor drawn with GDI: the picture worked out by BuildPicture goes into the
// editor's screen-sized bitmap, which is copied to the back buffer; menus, cursors and the mouse
// speed go to the window system.
#include "host/controls/win/Gdi.h"

#include "host/controls/ControlPlatform.h"
#include "host/controls/EventCtrl.h"

#include "common/win/UiSeam.h"
#include "host/engine/win/TextWin.h"

#include <map>

namespace {

// Serves as a map key, so each field that affects the pen has to take part in the comparison; one
// left out would make different pens share an entry.
struct PenKey {
    COLORREF colour;
    int width;
    bool dotted;
    bool operator<(const PenKey& o) const
    {
        if (colour != o.colour)
            return colour < o.colour;
        if (width != o.width)
            return width < o.width;
        return dotted < o.dotted;
    }
};

// One pen per colour, width and style for a whole picture; deleted when it goes.
class Pens {
  public:
    // Runs after the last selection of these pens has ended, as GDI needs a pen to be out of the
    // context before it is deleted.
    ~Pens()
    {
        for (auto& p : pens_)
            DeleteObject(p.second);
    }
    HPEN Get(COLORREF colour, int width = 1, bool dotted = false)
    {
        // A key seen for the first time yields a null pen, which is the sign to create it.
        HPEN& pen = pens_[PenKey{colour, width, dotted}];
        if (!pen)
            pen = CreatePen(dotted ? PS_DOT : PS_SOLID, width, colour);
        return pen;
    }

  private:
    std::map<PenKey, HPEN> pens_;
};

// Calls itself for submenus, which get no columns by height; there only an entry's own breakColumn
// starts a new one.
void AppendEntries(HMENU menu, const std::vector<EventMenuEntry>& entries, bool columnsByHeight)
{
    int item = GetSystemMetrics(SM_CYMENUSIZE);
    int limit = GetSystemMetrics(SM_CYSCREEN) - 20;
    int sum = 0;
    for (const EventMenuEntry& e : entries) {
        UINT flags = 0;
        if (columnsByHeight) {
            sum += e.id == 0 ? item / 2 : item;
            // A column is broken before it outgrows the screen. With items 20 high and a screen of
            // 1080 the limit is 1060, so 53 items fit and the 54th opens the next column;
            // separators count half.
            if (sum > limit) {
                flags |= MF_MENUBARBREAK;
                sum = 0;
            }
        }
        if (e.breakColumn)
            flags |= MF_MENUBARBREAK;
        if (e.id == 0) {
            AppendMenuA(menu, MF_SEPARATOR | flags, 0, nullptr);
        } else if (!e.sub.empty()) {
            HMENU sub = CreatePopupMenu();
            AppendEntries(sub, e.sub, false);
            // Once attached, the submenu belongs to its parent, and destroying the top menu frees
            // the whole tree.
            AppendMenuA(menu, MF_POPUP | MF_STRING | flags, (UINT_PTR)sub, e.text.c_str());
        } else {
            flags |= MF_STRING | (e.greyed ? MF_GRAYED : 0u) | (e.checked ? MF_CHECKED : 0u);
            // Negative ids are entered as 0, so choosing such an entry looks the same as choosing
            // nothing.
            AppendMenuA(menu, flags, e.id > 0 ? (UINT_PTR)e.id : 0, e.text.c_str());
        }
    }
}

// Three-way state: negative leaves the item as it is, zero greys it and a positive value enables
// it.
void EnableItem(HMENU menu, int id, int state)
{
    if (state >= 0)
        EnableMenuItem(menu, (UINT)id, MF_BYCOMMAND | (state ? MF_ENABLED : MF_GRAYED));
}

} // namespace

void CEventCtrl::CreatePictures()
{
    // Screen-sized, so the editor can grow without a new bitmap. The small marker picture keeps
    // the pixels under the play marker.
    SkinCreate(gridPicture, backDC, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SkinCreate(markerPicture, backDC, 5, 100);
    labelFont = CreateUiFont("", 10, false);
}

void CEventCtrl::FreePictures()
{
    SkinFree(gridPicture);
    SkinFree(markerPicture);
    if (labelFont)
        DeleteObject(labelFont);
    labelFont = nullptr;
}

void CEventCtrl::ApplyMenuState(const EventMenuState& s)
{
    HMENU menu = hostWnd ? GetMenu(hostWnd) : nullptr;
    // A host window without a menu bar has no items to update.
    if (!menu)
        return;
    EnableItem(menu, kCmdEventUndo, s.undo);
    EnableItem(menu, kCmdEventRedo, s.redo);
    EnableItem(menu, kCmdEventCut, s.cut);
    EnableItem(menu, kCmdEventCopy, s.copy);
    EnableItem(menu, kCmdEventPaste, s.paste);
    EnableItem(menu, kCmdEventDelete, s.del);
    EnableItem(menu, kCmdEventSmooth, s.smooth);
    EnableItem(menu, kCmdEventSelectAll, s.selectAll);
    EnableItem(menu, kCmdEventDeleteParam, s.deleteParam);
    EnableItem(menu, kCmdEventDeleteAll, s.deleteAll);
}

void CEventCtrl::SetEditCursor(int which)
{
    LPCSTR id = which == 2 ? IDC_SIZEALL : (which == 1 ? IDC_CROSS : IDC_ARROW);
    SetCursor(LoadCursorA(nullptr, id));
}

// The speed applies to the whole desktop and not just this window, so whoever changes it has to
// set the former value again. Values outside 1 to 20, the range Windows accepts, are ignored.
void CEventCtrl::SetMouseSpeed(int speed)
{
    // Never persisted: the user's own setting stays what it is.
    if (speed >= 1 && speed <= 20)
        SystemParametersInfoA(SPI_SETMOUSESPEED, 0, (PVOID)(INT_PTR)speed, 0);
}

int CEventCtrl::TrackParameterMenu(const std::vector<EventMenuEntry>& entries)
{
    if (entries.empty())
        return 0;
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    // Columns are fitted to the screen height except in pattern mode without master mode.
    AppendEntries(menu, entries, !patternMode || masterMode);
    int id = UiTrackPopupMenuAtCursor(menu, TPM_RIGHTBUTTON | TPM_NONOTIFY, hostWnd);
    DestroyMenu(menu);
    return id;
}

void CEventCtrl::Draw()
{
    if (!backDC || !visible)
        return;
    gdi::FillSolid(backDC, absX, absY, absX + width, absY + height, kPanelBackground);
    Repaint(false);
    // Children come last, because the fill above covers the whole control, including their places.
    for (CControl* child : children)
        child->Redraw(false);
}

// Composes the picture in the editor's own bitmap, copies it below topMargin in the back buffer
// and then puts the play marker on top again. Coordinates in the bitmap start at 0, without absX
// or absY.
void CEventCtrl::Repaint(bool blit)
{
    HDC dc = gridPicture.dc;
    if (!dc || !backDC || !visible)
        return;
    int h = height - topMargin;
    if (h <= 0 || width <= 0)
        return;
    gdi::FillSolid(dc, 0, 0, width, h, kPanelBackground);
    EventPicture pic;
    // The last step follows from the free width: 500 less margins of 40 and 20 at a zoom of 8
    // gives 55 steps. Zoom must not be zero.
    BuildPicture(firstStep, firstStep + (width - rightMargin - leftMargin) / Zoom(), pic);
    // Without events or a current parameter, just the empty panel is copied.
    if (events && CurrentParam()) {
        gdi::FillSolid(dc, pic.left, 0, pic.right, pic.bottom, kPanelBackground);
        Pens pens;
        for (const EventLine& l : pic.grid) {
            gdi::Select pen(dc, pens.Get(l.colour));
            MoveToEx(dc, l.x1, l.y1, nullptr);
            LineTo(dc, l.x2, l.y2);
        }
        for (const EventLabel& label : pic.barLabels)
            gdi::Text(dc, label.text.c_str(), RECT{label.x, 0, label.x + 40, 10}, labelFont, label.colour,
                      DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
        // Lets the grid show through the gaps of dotted pens, which would otherwise be filled with
        // the background colour.
        SetBkMode(dc, TRANSPARENT);
        for (const EventPolyline& c : pic.curves) {
            if (c.points.empty())
                continue;
            gdi::Select pen(dc, pens.Get(c.colour, c.penWidth, c.dotted));
            MoveToEx(dc, c.points[0].x, c.points[0].y, nullptr);
            for (size_t i = 1; i < c.points.size(); ++i)
                LineTo(dc, c.points[i].x, c.points[i].y);
        }
        for (const EventLabel& n : pic.names)
            gdi::Text(dc, n.text.c_str(), RECT{pic.left + 2, n.y, pic.right, n.y + 16}, labelFont, n.colour,
                      DT_LEFT | DT_TOP | DT_SINGLELINE);
        if (pic.rubberLine || pic.rubberRect) {
            gdi::Select pen(dc, pens.Get(0x808080));
            // An empty brush keeps the curves visible inside the selection rectangle.
            gdi::Select brush(dc, GetStockObject(NULL_BRUSH));
            if (pic.rubberLine) {
                MoveToEx(dc, pic.rx1, pic.ry1, nullptr);
                LineTo(dc, pic.rx2, pic.ry2);
            } else {
                Rectangle(dc, pic.rx1, pic.ry1, pic.rx2, pic.ry2);
            }
        }
    }
    // The margins are cleared after the drawing, which trims lines and labels that reached into
    // them.
    gdi::FillSolid(dc, 0, 0, leftMargin, h, kPanelBackground);
    gdi::FillSolid(dc, width - rightMargin, 0, width, h, kPanelBackground);
    BitBlt(backDC, absX, absY + topMargin, width, h, dc, 0, 0, SRCCOPY);
    if (blit)
        BlitRect(absX, absY + topMargin, absX + width, absY + height);
    int step = markerStep;
    // The copy has just wiped the marker, so the pixels saved under it are out of date. Resetting
    // to -1 stops them from being restored and keeps SetPlayPosition from returning early for the
    // same step.
    markerStep = -1;
    SetPlayPosition(step, blit);
}

// Moves the marker without a full repaint: restore the pixels under the old one, remember the new
// step, save the pixels there, then draw.
void CEventCtrl::SetPlayPosition(int step, bool blit)
{
    if (step == markerStep || !backDC)
        return;
    int y0 = absY + topMargin;
    // Gives the left edge of the 5-pixel area centred on a step. With firstStep 16, zoom 8,
    // leftMargin 40 and absX 0, step 20 lies at 72 and its area starts at 70.
    auto xOf = [&](int s) { return (s - firstStep) * Zoom() + leftMargin + absX - 2; };
    // The marker stays inside the grid.
    auto inside = [&](int x) { return x >= absX + leftMargin - 2 && x + 5 <= absX + width - rightMargin + 3; };
    // The old place is worked out again from the current firstStep and zoom, so a change to either
    // has to go through Repaint; otherwise the saved pixels would be put back in the wrong spot.
    if (markerStep >= 0 && markerPicture.dc) {
        int x = xOf(markerStep);
        if (inside(x)) {
            BitBlt(backDC, x, y0, 5, 16, markerPicture.dc, 0, 0, SRCCOPY);
            if (blit)
                BlitRect(x, y0, x + 5, y0 + 16);
        }
    }
    // Recorded even if the step lies outside the grid; the next call then finds the old place
    // outside too and restores nothing.
    markerStep = step;
    if (step < 0 || !markerPicture.dc)
        return;
    int x = xOf(step);
    if (!inside(x))
        return;
    // Saved before the marker is drawn, or its green would be saved too. The saved 5 by 16 area
    // fully encloses the bar of 3 by 13, so restoring it leaves no trace.
    BitBlt(markerPicture.dc, 0, 0, 5, 16, backDC, x, y0, SRCCOPY);
    gdi::FillSolid(backDC, x + 1, y0, x + 4, y0 + 13, 0x00FF00);
    if (blit)
        BlitRect(x, y0, x + 5, y0 + 16);
}
