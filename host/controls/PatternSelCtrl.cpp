/*
 * Draws a strip's pattern cells and step LEDs and turns mouse presses and drags on the cells into
 * changes of the strip. Selecting a pattern, copying one and keeping a single play mode go through
 * the callbacks of GetStripActions, while chain flags are flipped here directly. Attach binds the
 * switches and the fader to fields of the strip, and their change callbacks pass the result on to
 * a drum plugin. A button 1 drag lives in markCell and dropCell from press to release, and
 * CellFrame reads both to choose a cell's look.
 */
#include "host/controls/PatternSelCtrl.h"

#include "common/DrumProtocol.h"
#include "host/controls/ControlPlatform.h"
#include "host/controls/FaderCtrl.h"
#include "host/controls/StripActions.h"
#include "host/controls/SwitchCtrl.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"

#include "common/BoundedText.h"

// One table shared by all selectors. Its callbacks may be unset, so each is tested before the
// call.
StripActions& GetStripActions()
{
    static StripActions actions;
    return actions;
}

namespace {

// The tag is the mode number that OnModeChange later reads. The y of 0 is provisional, as the
// constructor places the switches once the layout is known.
CSwitchCtrl* ModeSwitch(CPatternSelCtrl* s, int x, std::uint16_t skin, const char* caption, int tag, int help,
                        COLORREF background)
{
    // The owner must be the selector itself, because OnModeChange casts it back.
    auto* c = new CSwitchCtrl(s->hostWnd, s, s->backDC, x, 0, 45, 26, nullptr, skin, caption, 0xffffff);
    c->tag = tag;
    c->helpId = help;
    c->bgColour2 = background;
    c->frameAlign = 0;
    c->infoPanel = s->childInfoPanel;
    c->leftText = 1;
    c->SetFont(8, 700);
    c->onChange = &CPatternSelCtrl::OnModeChange;
    return c;
}

} // namespace

CPatternSelCtrl::CPatternSelCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                                 std::uint16_t cellsBitmapId, COLORREF switchBackground, CInfoCtrl* panel,
                                 int layout)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr), childInfoPanel(panel),
      cellBackground(switchBackground)
{
    // CellFrame returns 0 to 6, so -1 cannot be mistaken for a look already drawn.
    for (int n = 0; n < kPatternCount; ++n) {
        cachedFrame[n] = -1;
        cachedColour[n] = kNoColour;
    }
    SkinLoad(cells, cellsBitmapId);
    // Seven frames lie side by side, so a bitmap 168 wide gives cells of 24. The floor of 1 keeps
    // CellAt from dividing by zero when the image is empty.
    cellWidth = cells.width / 7 > 0 ? cells.width / 7 : 1;
    cellHeight = cells.height;
    font = ControlCreateFont("", 10, 0);
    loopSwitch = ModeSwitch(this, 495, 269, "LOOP", 0, 128, switchBackground);
    chainSwitch = ModeSwitch(this, 545, 290, "CHAIN", 1, 129, switchBackground);
    randSwitch = ModeSwitch(this, 595, 289, "RAND", 2, 130, switchBackground);
    swingFader = new CFaderCtrl(hostWnd, this, backDC, 670, 7, 120, 31, nullptr, 132, "SWING", 1, 0x808080);
    swingFader->grooveColour = 0x505050;
    swingFader->infoPanel = panel;
    swingFader->helpId = 134;
    swingFader->onChange = &CPatternSelCtrl::OnSwingChange;
    for (CControl* c : {(CControl*)loopSwitch, (CControl*)chainSwitch, (CControl*)randSwitch, (CControl*)swingFader})
        AddChild(c);
    int switchX = 265, switchY = 0;
    // Layout 0 keeps the size passed in. The others replace it with a row exactly sixteen cells
    // wide, 384 pixels for cells of 24.
    if (layout == 0) {
        rowTop = 5;
        switchX = 495;
        switchY = 8;
    } else if (layout == 1) {
        width = 16 * cellWidth;
        height = 101;
        rowTop = 40;
        switchX = 0;
        switchY = 77;
    } else {
        width = 16 * cellWidth;
        height = 59;
        rowTop = 30;
    }
    // The switches are 45 wide, so steps of 50 leave gaps of 5.
    loopSwitch->SetPos(switchX, switchY);
    chainSwitch->SetPos(switchX + 50, switchY);
    randSwitch->SetPos(switchX + 100, switchY);
}

CPatternSelCtrl::~CPatternSelCtrl()
{
    ControlDeleteFont(font);
    SkinFree(rowCache);
    SkinFree(cells);
}

// A null strip detaches: the children's value pointers become null too. They point into the strip
// itself, so it must stay alive until the next Attach.
void CPatternSelCtrl::Attach(CInstrument* strip, bool redraw)
{
    instrument = strip;
    loopSwitch->value = strip ? &strip->loopMode : nullptr;
    chainSwitch->value = strip ? &strip->chainMode : nullptr;
    randSwitch->value = strip ? &strip->randomMode : nullptr;
    swingFader->value = strip ? &strip->swing : nullptr;
    if (strip)
        FormatText(swingFader->valueText, "%i", (int)(strip->swing * 100.0f));
    for (CControl* c : children)
        c->Update(false, redraw);
    if (redraw)
        Redraw(true);
}

// Later choices override earlier ones: the state of the pattern first, then the drag marks. With
// force the selected and playing cells look lit in the dark half of the blink as well; without it
// they fall back to their pattern's look.
int CPatternSelCtrl::CellFrame(int n, bool force, COLORREF* numberColour) const
{
    COLORREF colour = 0xffffff;
    int frame = 0;
    // numberColour stays unwritten here, so the caller has to initialise it.
    if (n < 0 || n >= kPatternCount)
        return 0;
    const CInstrument* s = instrument;
    if (s && (s->blinkPhase != 0 || force) && (n == s->selectedPattern || n == s->playingPattern)) {
        frame = 2;
        colour = 0;
    } else if (s && s->patternSelector) {
        const CPattern* p = s->PatternAt(n);
        // The chain flag counts only in chain or random mode, and it outranks emptiness: a flagged
        // empty pattern gets frame 1.
        if (s->chainFlags[n] && (s->randomMode != 0.0f || s->chainMode != 0.0f)) {
            frame = 1;
        } else if (!p || p->notes.empty()) {
            frame = (s->tag & 1) ? 5 : 6;
            colour = 0x242424;
        }
    }
    // The marks change the frame but not the number colour chosen above.
    if (n == dropCell)
        frame = 4;
    else if (n == markCell)
        frame = 3;
    if (numberColour)
        *numberColour = colour;
    return frame;
}

// An index of -1 is ignored, which lets the mouse handlers pass an unset dropCell without testing
// it.
void CPatternSelCtrl::DrawPatternCell(int cell, bool blit, bool force)
{
    if (cell < 0 || cell >= kPatternCount)
        return;
    COLORREF colour = 0;
    int frame = CellFrame(cell, force, &colour);
    PaintCell(cell, frame, colour);
    if (blit) {
        int x = absX + cell * cellWidth, y = absY + rowTop;
        BlitRect(x, y, x + cellWidth, y + cellHeight);
    }
}

void CPatternSelCtrl::Draw()
{
    // force is true, so a full redraw shows the selected cell lit whatever the blink phase.
    for (int n = 0; n < kPatternCount; ++n)
        DrawPatternCell(n, false, true);
}

int CPatternSelCtrl::CellAt(int x, int y) const
{
    // The left edge is tested before dividing because integer division rounds toward zero: 5
    // pixels left of the row, -5 / 24 would give cell 0.
    if (x < absX || y < absY + rowTop || y >= absY + rowTop + cellHeight)
        return -1;
    int cell = (x - absX) / cellWidth;
    return cell < kPatternCount ? cell : -1;
}

int CPatternSelCtrl::CurrentMode() const
{
    if (!instrument)
        return -1;
    return drum_protocol::PatternGroup(instrument->loopMode, instrument->chainMode, instrument->randomMode);
}

void CPatternSelCtrl::SendToDrums(int index, float v) const
{
    if (!instrument || !instrument->plugin || !instrument->plugin->isDrums)
        return;
    StripActions& a = GetStripActions();
    if (a.setPluginParameter)
        a.setPluginParameter(instrument, index, v);
}

void CPatternSelCtrl::OnMouseDown(int x, int y, std::uint8_t button)
{
    if (!instrument)
        return;
    ControlSetCursor(ControlCursor::Hand);
    // Clearing both marks on every press keeps a drag whose release never arrived from joining the
    // new one.
    markCell = dropCell = -1;
    pressX = x;
    pressY = y;
    int cell = CellAt(x, y);
    if (cell < 0)
        return;
    // Button 1 only marks the cell; the release decides between toggling and copying. Button 0
    // selects at once.
    if (button == 1) {
        markCell = cell;
        DrawPatternCell(cell, true, false);
    } else if (button == 0) {
        StripActions& a = GetStripActions();
        if (a.selectPattern)
            a.selectPattern(instrument, cell);
    }
}

void CPatternSelCtrl::OnMouseMove(int x, int y)
{
    if (!instrument)
        return;
    ControlSetCursor(ControlCursor::Hand);
    int cell = CellAt(x, y);
    if (markCell >= 0) {
        // Leaving the row or returning to the source keeps the last drop cell, so a release
        // outside the row still copies there.
        if (cell >= 0 && cell != dropCell && cell != markCell) {
            int old = dropCell;
            // dropCell moves before the drawing, so the old cell no longer matches it and gets its
            // normal look back.
            dropCell = cell;
            DrawPatternCell(old, true, false);
            DrawPatternCell(dropCell, true, false);
        }
        DrawPatternCell(markCell, true, false);
        return;
    }
    if (onHelp && cell >= 0 && HoverHelpEnabled())
        onHelp(std::vector<const char*>(), -1, 127);
}

void CPatternSelCtrl::OnMouseUp(int x, int y, std::uint8_t button)
{
    if (!instrument || button != 1 || markCell < 0)
        return;
    int cell = CellAt(x, y);
    int mark = markCell, drop = dropCell;
    // The marks are reset before any redraw, or CellFrame would still show both cells as marked.
    markCell = dropCell = -1;
    // A release on the source counts as a click, even after the drag has visited other cells, and
    // nothing is copied.
    if (cell == mark) {
        if (instrument->randomMode != 0.0f || instrument->chainMode != 0.0f) {
            instrument->chainFlags[cell] = instrument->chainFlags[cell] ? 0 : 1;
            if (onPatternChange)
                onPatternChange(instrument);
            SendToDrums(drum_protocol::kHostPatternsUsed, (float)drum_protocol::PatternsUsedMask(instrument->chainFlags));
        }
        DrawPatternCell(drop, true, false);
        DrawPatternCell(cell, true, false);
        return;
    }
    // A copy needs a drop cell on the row, other than the source.
    if (drop >= 0 && drop < kPatternCount && drop != mark) {
        StripActions& a = GetStripActions();
        if (a.copyPattern)
            a.copyPattern(instrument, mark, drop);
    }
    DrawPatternCell(mark, true, false);
    DrawPatternCell(drop, true, false);
}

// The marks are left alone, so a drag that leaves the control and returns carries on.
void CPatternSelCtrl::OnMouseLeave()
{
    Redraw(true);
}

void CPatternSelCtrl::OnShow(bool shown)
{
    loopSwitch->SetVisible(shown);
    chainSwitch->SetVisible(shown);
    randSwitch->SetVisible(shown);
    swingFader->SetVisible(shown && showSwing);
}

void CPatternSelCtrl::OnModeChange(CControl* control)
{
    auto* self = control ? static_cast<CPatternSelCtrl*>(control->owner) : nullptr;
    if (!self || !self->instrument)
        return;
    StripActions& a = GetStripActions();
    if (a.keepPatternMode) {
        a.keepPatternMode(self->instrument, control->tag);
    } else {
        // Without a strip behind the actions the selector keeps the one mode itself.
        CInstrument* s = self->instrument;
        // Only the two other modes are cleared. The clicked one keeps its value, so switching off
        // the active mode leaves none on.
        if (control->tag != 0)
            s->loopMode = 0.0f;
        if (control->tag != 1)
            s->chainMode = 0.0f;
        if (control->tag != 2)
            s->randomMode = 0.0f;
        self->Attach(s, true);
    }
    // Sent last, because CurrentMode reads the modes settled above.
    self->SendToDrums(drum_protocol::kHostGroup, (float)self->CurrentMode());
}

void CPatternSelCtrl::OnSwingChange(CControl* control)
{
    auto* fader = static_cast<CFaderCtrl*>(control);
    auto* self = fader ? static_cast<CPatternSelCtrl*>(fader->owner) : nullptr;
    if (!self)
        return;
    FormatText(fader->valueText, "%i", fader->value ? (int)(*fader->value * 100.0f) : 0);
    if (self->instrument)
        self->SendToDrums(drum_protocol::kHostSwing, self->instrument->swing);
}

// ---------------------------------------------------------------- step LEDs

CStepLedCtrl::CStepLedCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                           std::uint16_t ledBitmapId, COLORREF fill)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr), fillColour(fill)
{
    SkinLoad(leds, ledBitmapId);
    ledWidth = leds.width / 4 > 0 ? leds.width / 4 : 1;
    ledHeight = leds.height;
}

CStepLedCtrl::~CStepLedCtrl()
{
    SkinFree(ledCache);
    SkinFree(leds);
}

// An LED must fit whole: at width 100 with LEDs of 24, index 3 ends at 96 and is drawn, while
// index 4 would end at 120 and gives -1.
int CStepLedCtrl::LedFrame(int i) const
{
    if (i < 0 || i >= ledCount || (i + 1) * ledWidth > width)
        return -1;
    // Without a strip the frames of odd tags are used.
    int base = instrument && (instrument->tag & 1) == 0 ? 2 : 0;
    return i == currentLed ? base + 1 : base;
}

void CStepLedCtrl::DrawLed(int i, bool blit)
{
    int frame = LedFrame(i);
    if (frame < 0)
        return;
    ++ledsDrawn;
    PaintLed(i, frame);
    if (blit)
        BlitRect(absX + i * ledWidth, absY, absX + (i + 1) * ledWidth, absY + ledHeight);
}

void CStepLedCtrl::Draw()
{
    PaintRow();
    for (int i = 0; i < ledCount; ++i)
        DrawLed(i, false);
}

void CStepLedCtrl::SetStep(int step, int count)
{
    // A hidden row records nothing, so the first call after it is shown compares with the old step
    // and catches up.
    if (!visible)
        return;
    // A new count changes which LEDs exist, so the whole row is redrawn. Otherwise two suffice:
    // from step 4 to 5, LED 4 goes dark and 5 lights up.
    if (count != ledCount) {
        ledCount = count;
        currentLed = step;
        Draw();
        Blit();
        return;
    }
    if (step == currentLed)
        return;
    int old = currentLed;
    // LedFrame reads currentLed, so it must change before the old LED is drawn.
    currentLed = step;
    DrawLed(old, true);
    DrawLed(step, true);
}
