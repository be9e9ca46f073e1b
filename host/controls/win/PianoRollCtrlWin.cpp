// The piano roll's note editor drawn with GDI: keyboard column, grid and notes in a screen-sized
// bitmap, the ruler straight into the window's back buffer.
#include "host/controls/win/Gdi.h"

#include "host/controls/ControlPlatform.h"
#include "host/controls/PatternSelCtrl.h"
#include "host/controls/PianoRollCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/engine/win/TextWin.h"
#include "host/model/Instrument.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kRuler = CNoteEditor::kRulerHeight;
constexpr COLORREF kBackground = 0x303030;
constexpr COLORREF kPlayColour = RGB(128, 128, 255);
constexpr COLORREF kFrameColour = RGB(64, 128, 255);

// The low bound is tested first, so unlike std::clamp this stays defined when hi is below lo, as
// when the control is narrower than its keyboard column: lo wins for small values.
int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Menu ids of "Edit Note".
enum : UINT {
    // These numbers must match the ids in the host window's menu, because UpdateEditMenu finds the
    // items by command id.
    kUndo = 32895,
    kRedo = 32896,
    kCut = 32907,
    kCopy = 32908,
    kPaste = 32909,
    kDelete = 32910,
    kSelectAll = 32911,
    kQuantizeStart = 32953,
    kQuantizeLength = 32954,
    kSwing = 32955
};

} // namespace

void CPianoRollCtrlEx::CreatePictures()
{
    // Redraw and DrawGrid paint into this bitmap without checking its size or enlarging it. Taking
    // the screen size, with 2048 by 1536 as the minimum, lets the control grow without a new
    // bitmap.
    SkinCreate(noteArea, backDC, std::max(GetSystemMetrics(SM_CXSCREEN), 2048),
               std::max(GetSystemMetrics(SM_CYSCREEN), 1536));
    SkinLoad(keyboard, 244);
    SkinLoad(keyboard12, 288);
    SkinLoad(rulerCells, 179);
    // The grid starts where the key picture ends. If the picture did not load, the editor keeps
    // the width it already had.
    if (keyboard.width > 0)
        editor.keyboardWidth = keyboard.width;
    stepFont = CreateUiFont("", 8, false);
}

void CPianoRollCtrlEx::FreePictures()
{
    SkinFree(noteArea);
    SkinFree(keyboard);
    SkinFree(keyboard12);
    SkinFree(rulerCells);
    if (stepFont)
        DeleteObject(stepFont);
    // Clearing the handle keeps a second call from deleting the same font twice.
    stepFont = nullptr;
}

void CPianoRollCtrlEx::Draw()
{
    if (!backDC || !visible)
        return;
    gdi::FillSolid(backDC, absX, absY, absX + width, absY + height, kBackground);
    Redraw(false);
}

// Composes the view in noteArea from back to front: background, keys, grid, notes, then selected
// notes. The result goes to the back buffer in one copy, and blit decides whether the window shows
// it now or the caller does that later.
void CPianoRollCtrlEx::Redraw(bool blit)
{
    SyncGeometry();
    CNoteEditor& e = editor;
    if (!e.pattern || !e.strip || !noteArea.dc || !backDC)
        return;
    int h = height - kRuler;
    gdi::FillSolid(noteArea.dc, 0, 0, width, h, kBackground);
    // The key picture is moved up by the rows scrolled away: with firstKeyRow 10 and ppk 12, y0 is
    // -122.
    int y0 = -2 - e.firstKeyRow * e.ppk;
    // At 12 pixels per key a picture of that size is copied as it is. Otherwise the other one,
    // drawn at 6 pixels per key, is stretched by ppk / 6, so ppk 9 makes it one and a half times
    // as tall.
    if (e.ppk == 12 && keyboard12.dc)
        BitBlt(noteArea.dc, 0, y0, keyboard12.width, keyboard12.height, keyboard12.dc, 0, 0, SRCCOPY);
    else if (keyboard.dc)
        gdi::StretchCopy(noteArea.dc, 0, y0, keyboard.width, keyboard.height * e.ppk / 6, keyboard.dc, 0, 0,
                         keyboard.width, keyboard.height);
    // The key column is not subtracted here. A width of 800 with pps 16 gives 50 columns, which
    // start after the keys and so run past the right edge, where the copy to backDC cuts them off.
    int n = width / e.pps;
    DrawGrid(e.firstStep, n);
    // The notes of every visible column, each drawn once.
    auto [first, last] = e.NotesAround((float)e.firstStep, (float)(e.firstStep + n + 1));
    // NotesAround yields a half-open index range of candidates, and NoteOverlaps then decides for
    // each one. The extra step in the upper bound takes in a column that is partly visible.
    const auto& notes = e.pattern->notes.Items();
    for (int i = first; i < last; ++i)
        if (CNoteEditor::NoteOverlaps(*notes[(size_t)i], (float)e.firstStep, (float)(e.firstStep + n + 1)))
            PaintNote(noteArea.dc, *notes[(size_t)i], false, 0, 0, false);
    // The selection holds its own notes, apart from the pattern's. Painting it second keeps the
    // frames on top of neighbouring notes.
    for (const CNote& note : e.selection)
        if (CNoteEditor::NoteOverlaps(note, (float)e.firstStep, (float)(e.firstStep + n + 1)))
            PaintNote(noteArea.dc, note, true, 0, 0, false);
    for (int s = e.firstStep; s < e.firstStep + n; ++s)
        DrawStepNumbers(s, false);
    // Right of the last whole column the ruler band stays plain.
    BitBlt(backDC, absX, absY + kRuler, width, h, noteArea.dc, 0, 0, SRCCOPY);
    if (blit) {
        BlitRect(absX, absY + kRuler, absX + width, absY + height);
        BlitRect(absX, absY, absX + width, absY + kRuler);
    }
    MirrorDrums();
    if (e.strip->patternSelector)
        e.strip->patternSelector->Redraw(true);
}

// Clears the columns before drawing lines, so notes there are wiped and must be painted again
// afterwards, as Redraw and RedrawSteps do. A range starting left of firstStep draws nothing.
void CPianoRollCtrlEx::DrawGrid(int32_t from, int32_t count)
{
    CNoteEditor& e = editor;
    HDC dc = noteArea.dc;
    if (!e.strip || !dc)
        return;
    int x0 = (from - e.firstStep) * e.pps;
    if (x0 < 0)
        return;
    x0 += e.keyboardWidth;
    int x1 = x0 + count * e.pps;
    gdi::FillSolid(dc, x0, 0, x1, height, kBackground);
    HPEN grid = CreatePen(PS_SOLID, 1, RGB(64, 64, 64));
    HPEN octave = CreatePen(PS_SOLID, 1, RGB(64, 64, 128));
    HPEN bar = CreatePen(PS_SOLID, 1, RGB(160, 64, 64));
    HPEN beat = CreatePen(PS_SOLID, 1, RGB(32, 96, 32));
    HGDIOBJ old = SelectObject(dc, grid);
    // Starts at or above the top edge so that a partly scrolled octave gets its lines too. With
    // firstKeyRow 0 and ppk 6, y begins at -24 and the next octave line falls at 48.
    for (int y = -((e.firstKeyRow + 4) % 12) * e.ppk; y < height; y += 12 * e.ppk) {
        for (int i = 0; i < 12; ++i) {
            SelectObject(dc, i == 0 ? octave : grid);
            MoveToEx(dc, x0, y + i * e.ppk, nullptr);
            LineTo(dc, x1, y + i * e.ppk);
        }
    }
    CAudio* audio = GetAudio();
    // The max with 1 keeps the modulo below from dividing by zero. Without an audio object, 4
    // steps per beat and 4 beats per bar apply.
    int perBeat = std::max(audio ? audio->stepsPerBeat : 4, 1);
    int perBar = std::max(audio ? audio->beatsPerBar : 4, 1) * perBeat;
    for (int s = from; s < from + count; ++s) {
        int x = x0 + (s - from) * e.pps;
        // A bar start is also a beat start, so the bar is tested first. With 16 steps per bar,
        // step 16 gets the bar pen, step 20 the beat pen and step 21 the grid pen.
        SelectObject(dc, s % perBar == 0 ? bar : (s % perBeat == 0 ? beat : grid));
        MoveToEx(dc, x, 0, nullptr);
        LineTo(dc, x, height);
    }
    // The first pen has to be selected again before the four are deleted, as one of them is still
    // in use by the context.
    SelectObject(dc, old);
    DeleteObject(grid);
    DeleteObject(octave);
    DeleteObject(bar);
    DeleteObject(beat);
}

// Computes and clips in noteArea coordinates, and adds dx and dy only when drawing, so the same
// code serves the bitmap and the back buffer. With show set, the note's rectangle is also sent to
// the window.
void CPianoRollCtrlEx::PaintNote(HDC dc, const CNote& note, bool selected, int dx, int dy, bool show)
{
    CNoteEditor& e = editor;
    int r = e.RowOf(note.key);
    int h = height - kRuler;
    if (r < 0 || r * e.ppk > h)
        return;
    // The left edge stops at the key column so that a note begun before the view does not cover
    // the keys.
    int x1 = Clamp(e.TimeX(note.start), e.keyboardWidth, width);
    // The pixel taken off the end leaves a gap between two notes that follow each other directly.
    // Stopping at width + 4 puts the right side of a selection frame beyond the visible edge when
    // the note goes on.
    int x2 = std::min(e.TimeX(note.start + note.length) - 1, width + 4);
    int y1 = Clamp(r * e.ppk + 1, 0, h);
    int y2 = Clamp(r * e.ppk + e.ppk, 0, h);
    int xp = (e.playStep - e.firstStep) * e.pps + e.keyboardWidth;
    // A note counts as playing when it reaches into the play step's column. With the column at 72
    // to 88, a note from 56 to 87 is lit, while one ending at 71 or starting at 88 is not.
    bool playing = e.playStep >= 0 && !((x1 < xp && x2 <= xp) || (x1 >= xp + e.pps && x2 > xp + e.pps));
    // Louder notes are lighter: velocity 0 gives grey 128, 100 gives 228 and 127 gives 255. A
    // velocity of 128 would wrap round to black.
    int g = (note.velocity + 128) % 256;
    COLORREF colour = playing ? kPlayColour : RGB(g, g, g);
    // A note that ends left of the key column has its start clamped past its end, and is dropped
    // here.
    if (x2 < x1)
        return;
    gdi::FillSolid(dc, x1 + dx, y1 + dy, x2 + dx, y2 + dy, colour);
    if (selected) {
        HPEN pen = CreatePen(PS_SOLID, 2, kFrameColour);
        gdi::Select keep(dc, pen);
        MoveToEx(dc, x1 - 2 + dx, y1 - 1 + dy, nullptr);
        LineTo(dc, x2 + 1 + dx, y1 - 1 + dy);
        LineTo(dc, x2 + 1 + dx, y2 + 1 + dy);
        LineTo(dc, x1 - 1 + dx, y2 + 1 + dy);
        LineTo(dc, x1 - 1 + dx, y1 - 2 + dy);
        // The stock pen takes the frame pen's place so that it can be deleted while keep is still
        // alive. When keep ends, it selects the context's earlier pen again.
        SelectObject(dc, GetStockObject(BLACK_PEN));
        DeleteObject(pen);
    }
    // The margins take in the frame, which lies outside the note's own rectangle.
    if (show)
        BlitRect(x1 + dx - 2, y1 + dy - 2, x2 + dx + 3, y2 + dy + 3);
}

void CPianoRollCtrlEx::DrawNotes(int32_t step, bool direct)
{
    CNoteEditor& e = editor;
    if (!e.strip || !e.pattern || (step - e.firstStep) * e.pps < 0)
        return;
    HDC dc = direct ? backDC : noteArea.dc;
    // noteArea begins below the ruler, so painting directly has to add the ruler height as well as
    // the control's position.
    int dx = direct ? absX : 0, dy = direct ? absY + kRuler : 0;
    if (!dc)
        return;
    // Notes are taken by overlap, so a long note is drawn in every column it covers.
    float from = (float)step, to = (float)step + 1.0f;
    auto [first, last] = e.NotesAround(from, to);
    const auto& notes = e.pattern->notes.Items();
    for (int i = first; i < last; ++i)
        if (CNoteEditor::NoteOverlaps(*notes[(size_t)i], from, to))
            PaintNote(dc, *notes[(size_t)i], false, dx, dy, direct);
    for (const CNote& note : e.selection)
        if (CNoteEditor::NoteOverlaps(note, from, to))
            PaintNote(dc, note, true, dx, dy, direct);
}

void CPianoRollCtrlEx::DrawStepNumbers(int32_t step, bool blit)
{
    if (!backDC || !rulerCells.dc || !editor.pattern)
        return;
    RulerLabel l = editor.LabelFor(step);
    if (!l.visible)
        return;
    int cw = CNoteEditor::kRulerCellWidth, ch = rulerCells.height;
    int x = absX + l.x, y = absY;
    BitBlt(backDC, x, y, cw, ch, rulerCells.dc, l.cell * cw, 0, SRCCOPY);
    char text[16];
    // Steps count from 0 inside and from 1 on the ruler: step 15 is labelled 16.
    std::snprintf(text, sizeof text, "%i", l.step + 1);
    gdi::Text(backDC, text, RECT{x, y, x + cw, y + ch}, stepFont, l.cell == 0 ? RGB(255, 255, 255) : RGB(0, 0, 0),
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (blit)
        BlitRect(x, y, x + cw, y + ch);
}

void CPianoRollCtrlEx::RedrawSteps(int32_t from, int32_t to)
{
    SyncGeometry();
    CNoteEditor& e = editor;
    if (!e.strip || !e.pattern || !noteArea.dc || to <= from)
        return;
    // With keyboardWidth 40, firstStep 4 and pps 16, steps 6 to 8 become the strip from 72 to 104.
    // Clamping keeps the copy inside the control.
    int xa = Clamp(e.keyboardWidth + (from - e.firstStep) * e.pps, 0, width);
    int xb = Clamp(e.keyboardWidth + (to - e.firstStep) * e.pps, 0, width);
    DrawGrid(from, to - from);
    // A long note is painted at full length for each step it overlaps. Repeating it does no harm,
    // and just the strip between xa and xb is copied out below.
    for (int s = from; s < to; ++s)
        DrawNotes(s, false);
    if (xb <= xa)
        return;
    BitBlt(backDC, absX + xa, absY + kRuler, xb - xa, height - kRuler, noteArea.dc, xa, 0, SRCCOPY);
    BlitRect(absX + xa, absY, absX + xb, absY + height);
}

void CPianoRollCtrlEx::RepaintWithBand(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // The full redraw removes the previous band. It does not blit, so the window is updated once,
    // with the new band already in place. The corners are back buffer coordinates.
    Redraw(false);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    {
        gdi::Select keep(backDC, pen);
        MoveToEx(backDC, x0, y0, nullptr);
        LineTo(backDC, x1, y0);
        LineTo(backDC, x1, y1);
        LineTo(backDC, x0, y1);
        LineTo(backDC, x0, y0);
    }
    DeleteObject(pen);
    BlitRect(absX, absY + kRuler, absX + width, absY + height);
}

void CPianoRollCtrlEx::SetCursor(NoteCursor cursor)
{
    LPCSTR id = IDC_ARROW;
    switch (cursor) {
    case NoteCursor::Hand: id = IDC_HAND; break;
    case NoteCursor::SizeAll: id = IDC_SIZEALL; break;
    case NoteCursor::Cross: id = IDC_CROSS; break;
    case NoteCursor::SizeWE: id = IDC_SIZEWE; break;
    case NoteCursor::SizeNS: id = IDC_SIZENS; break;
    default: break;
    }
    ::SetCursor(LoadCursorA(nullptr, id));
}

void CPianoRollCtrlEx::Pause(int32_t ms)
{
    Sleep((DWORD)ms);
}

void CPianoRollCtrlEx::UpdateEditMenu()
{
    HMENU menu = hostWnd ? GetMenu(hostWnd) : nullptr;
    if (!menu)
        return;
    NoteEditMenu m = editor.EditMenu();
    auto set = [menu](UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    set(kPaste, m.paste);
    for (UINT id : {kCut, kCopy, kDelete, kQuantizeStart, kQuantizeLength, kSwing})
        set(id, m.selection);
    set(kUndo, m.undo);
    set(kRedo, m.redo);
    // Without a known state the item keeps whatever state it had.
    if (m.selectAllKnown)
        set(kSelectAll, m.selectAll);
}

// Menu ids are midiInChannel + 1, because a choice below 1 is taken as no choice. A stored 0 is
// OFF, 1 is OMNI and 2 to 17 are channels 1 to 16, so the entry "5" has id 7 and stores 6.
void CPianoRollCtrlEx::ShowMidiChannelMenu()
{
    CInstrument* strip = editor.strip;
    if (!strip)
        return;
    std::vector<ControlMenuItem> items;
    for (int c = 1; c <= 18; ++c) {
        ControlMenuItem item;
        item.id = c;
        item.text = c == 1 ? "OFF" : (c == 2 ? "OMNI" : std::to_string(c - 2));
        item.checked = c == strip->midiInChannel + 1;
        items.push_back(item);
    }
    HWND owner = GetMainHwnd();
    // Windows closes a popup menu on a click elsewhere only if its owner is the foreground window.
    SetForegroundWindow(owner);
    int choice = ControlTrackMenu(owner, items);
    if (choice < 1 || choice > 18)
        return;
    strip->midiInChannel = choice - 1;
    if (onMidiChannelChanged)
        onMidiChannelChanged();
}
