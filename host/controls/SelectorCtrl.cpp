/*
 * Implements the small choice controls: a row of toggling cells, a row of preset buttons with a
 * menu, a stepper with two end zones, a text label and a label with a drop-down list. Apart from
 * the label, they keep the choice in the bound float, which may be null. The numbering differs:
 * the cells count from 1 with 0 for none, while presets, stepper and list count from 0. A mouse
 * press turns the pointer's place into a cell, slot or zone, changes the float, and then informs
 * the owner and redraws.
 */
#include "host/controls/SelectorCtrl.h"

#include "common/BoundedText.h"
#include "host/engine/TextUtil.h"

#include <cmath>

// ---------------------------------------------------------------- switch selector

CSwitchSelectorCtrl::CSwitchSelectorCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_,
                                         int height_, COLORREF fillColour_, float* value_, std::uint16_t bitmapId,
                                         int cellCount_, const char* title_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, value_), cellCount(cellCount_),
      fillColour(fillColour_), title(title_)
{
    SkinLoad(cells, bitmapId);
    // The skin holds three cells side by side. OnMouseDown divides by this width, so a skin that
    // gives no width leaves 1 instead of 0.
    cellWidth = cells.width / 3 > 0 ? cells.width / 3 : 1;
    cellHeight = cells.height;
    font = ControlCreateFont("", 8, 400);
    // The stored number runs from 1 to cellCount, with 0 for no cell.
    maxValue = (float)cellCount;
}

CSwitchSelectorCtrl::~CSwitchSelectorCtrl()
{
    ControlDeleteFont(font);
    SkinFree(cells);
}

const char* CSwitchSelectorCtrl::CellLabel(int i)
{
    static const char* const labels[5] = {"1/1", "1/2", "1/4", "1/8", "1/16"};
    // An index outside the table takes the nearest label, so -1 gives "1/1" and 9 gives "1/16".
    return labels[i < 0 ? 0 : (i > 4 ? 4 : i)];
}

int CSwitchSelectorCtrl::CellFrame(int i) const
{
    // The cell index counts from 0 and the value from 1: value 3 gives frame 2 to cell 2 and frame
    // 1 to the others. Value 0 matches no cell.
    return value && i + 1 == (int)*value ? 2 : 1;
}

void CSwitchSelectorCtrl::OnMouseDown(int x, int, std::uint8_t button)
{
    if (button != 0 || !value)
        return;
    // With absX 10 and cells 32 wide, a press at 80 gives 70 / 32 = 2, so n is 3. Pressing the
    // chosen cell again stores 0 and clears the choice.
    int n = (x - absX) / cellWidth + 1;
    *value = n == (int)*value ? 0.0f : (float)n;
    Update(true, true);
}

// ---------------------------------------------------------------- preset selector

CPresetSelectorCtrl::Trigger (*CPresetSelectorCtrl::readTrigger)() = nullptr;

CPresetSelectorCtrl::CPresetSelectorCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_,
                                         int height_, COLORREF fillColour_, float* value_, std::uint16_t bitmapId,
                                         const char* title_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, value_), fillColour(fillColour_), title(title_)
{
    SkinLoad(buttons, bitmapId);
    // Four frames side by side, in the order that ButtonFrame numbers them; the fallback to 1
    // again protects the division in OnMouseDown.
    cellWidth = buttons.width / 4 > 0 ? buttons.width / 4 : 1;
    cellHeight = buttons.height;
    font = ControlCreateFont("", 10, 400);
    minValue = -1.0f; // no preset selected
    // Here maxValue is the number of filled slots, not the largest value. At 0 every button draws
    // as empty and a press with button 0 selects nothing.
    maxValue = 0.0f;
}

CPresetSelectorCtrl::~CPresetSelectorCtrl()
{
    ControlDeleteFont(font);
    SkinFree(buttons);
}

int CPresetSelectorCtrl::ButtonFrame(int i) const
{
    // Tested first, so a slot past the filled ones draws as empty even if the value names it. The
    // other frames are 1 for filled, 2 for selected and 3 for selected and held down.
    if (i >= (int)maxValue)
        return 0;
    if (value && i == (int)*value)
        return held ? 3 : 2;
    return 1;
}

void CPresetSelectorCtrl::OnMouseDown(int x, int, std::uint8_t button)
{
    if (!value)
        return;
    int slot = (x - absX) / cellWidth;
    if (button == 1) {
        // The slot is remembered because the menu's texts and the onMenu call both refer to it. It
        // is not checked against maxValue, so the menu opens over empty slots too.
        menuSlot = slot;
        ShowMenu();
        return;
    }
    if (button == 0 && slot < (int)maxValue) {
        // Set before Update, so that a redraw made there already finds the button held.
        held = 1;
        *value = (float)slot;
        Update(true, true);
    }
}

void CPresetSelectorCtrl::OnMouseUp(int, int, std::uint8_t)
{
    // A release without a selecting press, as after the menu, needs no redraw.
    if (!held)
        return;
    held = 0;
    Redraw(true);
}

std::vector<ControlMenuItem> CPresetSelectorCtrl::BuildMenu() const
{
    std::vector<ControlMenuItem> m;
    char text[64];
    // Without a bound value, or with a negative one, no preset is selected; the remove and paste
    // entries are marked by this.
    bool none = !value || *value < 0.0f;
    m.push_back({kAddPreset, "Add Preset", (int)maxValue == slotCount, false});
    m.push_back({});
    // Slots count from 0 and the texts from 1, so menuSlot 2 reads "Remove Preset 3".
    FormatText(text, "Remove Preset %i", menuSlot + 1);
    m.push_back({kRemovePreset, text, none, false});
    if (menuSlot >= 0) {
        m.push_back({});
        FormatText(text, "Paste to Preset %i", menuSlot + 1);
        m.push_back({kPasteToPreset, text, none, false});
    }
    // When no reader is installed, a default Trigger takes its place.
    Trigger t = readTrigger ? readTrigger() : Trigger();
    if (t.hasMainWindow) {
        m.push_back({});
        // The channel is stored one higher than shown, because 0 means off and 1 means all
        // channels: 2 reads "Midi Channel: 1" and 17 reads "Midi Channel: 16".
        if (t.midiChannel == 0)
            CopyText(text, "Midi Channel: OFF");
        else if (t.midiChannel == 1)
            CopyText(text, "Midi Channel: OMNI");
        else
            FormatText(text, "Midi Channel: %i", t.midiChannel - 1);
        m.push_back({kMidiChannel, text, false, false});
        m.push_back({kProgramChange, "Program Change", false, t.programChange});
        // The same number has two readings: a plain number for a program change, a note name for a
        // note. The flags on the two entries are opposite, so exactly one of them is set.
        if (t.programChange) {
            FormatText(text, "Note On: %i", t.note);
        } else {
            char name[16] = "";
            FormatNoteName(t.note, name);
            FormatText(text, "Note On: %s", name);
        }
        m.push_back({kNoteOn, text, false, !t.programChange});
    }
    return m;
}

void CPresetSelectorCtrl::ShowMenu()
{
    int command = ControlTrackMenu(hostWnd, BuildMenu());
    // A result of 0 or less reports nothing. The redraw below comes after the callback, so it
    // shows what the command changed.
    if (command > 0 && onMenu)
        onMenu(command, menuSlot);
    Redraw(true);
}

// ---------------------------------------------------------------- selector

CSelectorCtrl::CSelectorCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                             float* value_, std::uint16_t bitmapId)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, value_)
{
    font = ControlCreateFont("Tahoma", 12, 400);
    SkinLoad(skin, bitmapId);
    // The skin holds three frames one above the other.
    frameHeight = skin.height / 3;
}

CSelectorCtrl::~CSelectorCtrl()
{
    ControlDeleteFont(font);
    for (SkinImage& c : composed)
        SkinFree(c);
    SkinFree(skin);
}

int CSelectorCtrl::ZoneAt(int rx) const
{
    // The result is also the step's direction. With width 100 and zoneWidth 20, offsets up to 19
    // give -1, 20 to 80 give 0, and 81 onwards give 1.
    if (rx < zoneWidth)
        return -1;
    if (rx <= width - zoneWidth)
        return 0;
    return 1;
}

void CSelectorCtrl::MiddleText(char* out, int size) const
{
    if (size <= 0)
        return;
    // Emptied first, so the text is valid when neither case below applies. An own text wins over
    // the number, which counts from 1: value 4 shows as "5".
    out[0] = 0;
    if (text[0])
        CopyText(out, (size_t)size, text);
    else if (value && maxValue > 0.0f)
        FormatText(out, (size_t)size, "%i", (int)*value + 1);
}

void CSelectorCtrl::OnMouseDown(int x, int, std::uint8_t button)
{
    int zone = ZoneAt(x - absX);
    // pressedZone has its own coding: 0 for the left end, 1 for the right end and -1 for neither.
    pressedZone = zone < 0 ? 0 : (zone > 0 ? 1 : -1);
    // The middle answers to button 0 only, while the ends step on any button.
    if (zone == 0 && button == 0 && onMiddle)
        onMiddle(this);
    if (zone != 0) {
        // A selector without a bound value (the strip's program selector) still reports its steps.
        if (value) {
            float v = *value + (float)zone;
            if (v < 0.0f)
                v = 0.0f;
            // maxValue is a count, so the last choice is one below it: with 8, a step up from 7
            // stays at 7. This limit comes last, so a count of 0 gives -1.
            if (v >= maxValue)
                v = maxValue - 1.0f;
            *value = v;
        }
        // Called after the new value is stored and before Update. pressedZone already holds the
        // direction at this point, also when no value is bound.
        if (onStep)
            onStep(this);
        if (value)
            Update(true, true);
    }
    DrawAndBlit();
}

void CSelectorCtrl::OnMouseUp(int, int, std::uint8_t)
{
    // Back to neither end, so the redraw shows no pressed zone.
    pressedZone = -1;
    DrawAndBlit();
}

void CSelectorCtrl::OnMouseMove(int, int)
{
    ControlSetCursor(ControlCursor::Hand);
}

// ---------------------------------------------------------------- label

CLabelCtrl::CLabelCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                       const char* text_, COLORREF textColour_, COLORREF fillColour_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr), fillColour(fillColour_),
      textColour(textColour_)
{
    font = ControlCreateFont("Tahoma", 11, 400);
    // A null text becomes an empty one.
    CopyText(text, text_ ? text_ : "");
}

CLabelCtrl::~CLabelCtrl()
{
    ControlDeleteFont(font);
    SkinFree(background);
}

void CLabelCtrl::SetText(const char* t)
{
    // Changes the text without painting; the caller draws when it is ready, as the recorder panel
    // does with DrawAndBlit.
    CopyText(text, t ? t : "");
}

// ---------------------------------------------------------------- label menu

CLabelMenuCtrl::CLabelMenuCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_, int height_,
                               float* value_, int boxWidth_, std::uint16_t bitmapId, COLORREF fillColour_,
                               const char* label_, COLORREF labelColour_, COLORREF itemColour_)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, value_), boxWidth(boxWidth_),
      itemColour(itemColour_), fillColour(fillColour_), labelColour(labelColour_)
{
    SkinLoad(skin, bitmapId);
    skinWidth = skin.width;
    frameHeight = skin.height / 3;
    font = ControlCreateFont("Tahoma", 9, 400);
    CopyText(label, label_ ? label_ : "");
}

CLabelMenuCtrl::~CLabelMenuCtrl()
{
    ControlDeleteFont(font);
    SkinFree(skin);
}

void CLabelMenuCtrl::SetLabel(const char* text)
{
    CopyText(label, text ? text : "");
}

const char* CLabelMenuCtrl::ChosenItem() const
{
    // All checks come before the cast, because a negative, too large or NaN float has no valid
    // index. With three items, 2.0 gives the last one and 3.0 gives null.
    if (!value || !std::isfinite(*value) || *value < 0.0f || *value >= (float)items.size())
        return nullptr;
    return items[(size_t)*value];
}

void CLabelMenuCtrl::OnMouseDown(int x, int, std::uint8_t)
{
    // Only the box at the right end opens the list: with absX 10, width 200 and boxWidth 80 it
    // begins at x 130.
    if (!value || x < absX + width - boxWidth)
        return;
    std::vector<ControlMenuItem> menu;
    // Commands count from 1, which leaves 0 for a menu closed without a choice. A null item still
    // gets an empty entry, so commands and items stay in step.
    for (size_t i = 0; i < items.size(); ++i)
        menu.push_back({(int)i + 1, items[i] ? items[i] : "", false, false});
    int k = ControlTrackMenu(hostWnd, menu);
    // Anything outside the list leaves the value alone and calls nothing. Otherwise command k
    // stores k - 1, so the second entry stores 1.
    if (k < 1 || k > (int)items.size())
        return;
    *value = (float)(k - 1);
    // Runs after the value is stored, also when the item chosen was already the current one.
    if (onChange)
        onChange(this);
    DrawAndBlit();
}

void CLabelMenuCtrl::OnMouseMove(int, int)
{
    ControlSetCursor(ControlCursor::Hand);
}
