// Small index controls: a row of rate cells, the preset buttons with their menu, a value stepper
// with two arrow zones, a static label and a label with a drop-down box.
#pragma once

#include "host/controls/Control.h"
#include "host/controls/ControlPlatform.h"

#include <vector>

// A row of cells "1/1" .. "1/16" under a title; a click selects a cell (value = cell + 1), a click
// on the selected one clears the value to 0.
class CSwitchSelectorCtrl : public CControl {
  public:
    CSwitchSelectorCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height,
                        COLORREF fillColour, float* value, std::uint16_t bitmapId, int cellCount,
                        const char* title);
    ~CSwitchSelectorCtrl() override;

    void Draw() override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;

    // The label of cell i ("1/16" for every cell past the fifth).
    static const char* CellLabel(int i);
    // The frame (1 normal, 2 selected) of cell i.
    int CellFrame(int i) const;

    SkinImage cells;
    int cellWidth = 1;
    int cellHeight = 0;
    HFONT font = nullptr;
    int cellCount;
    COLORREF titleColour = 0x96c8c0;
    COLORREF labelColour = 0xc0c0c0;
    COLORREF fillColour;
    const char* title;
};

// The numbered preset buttons under a title. maxValue holds the number of presets in use, the
// value the selected preset (-1 none). The right button opens the preset menu.
class CPresetSelectorCtrl : public CControl {
  public:
    typedef void (*MenuCallback)(int command, int slot);
    enum { kAddPreset = 1, kRemovePreset = 2, kPasteToPreset = 3, kMidiChannel = 4, kProgramChange = 5,
           kNoteOn = 6 };

    CPresetSelectorCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height,
                        COLORREF fillColour, float* value, std::uint16_t bitmapId, const char* title);
    ~CPresetSelectorCtrl() override;

    void Draw() override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;

    // The frame of button i: 0 empty slot, 1 preset, 2 selected, 3 selected and held.
    int ButtonFrame(int i) const;
    // The menu as it stands for menuSlot.
    std::vector<ControlMenuItem> BuildMenu() const;
    void ShowMenu();

    // What the menu shows of the main window's preset trigger; hasMainWindow false leaves the
    // MIDI entries out.
    struct Trigger {
        bool hasMainWindow = false;
        int midiChannel = 0; // 0 OFF, 1 OMNI, n: channel n - 1
        bool programChange = false;
        int note = 60;
    };
    static Trigger (*readTrigger)();

    SkinImage buttons;
    int cellWidth = 1;
    int cellHeight = 0;
    HFONT font = nullptr;
    int slotCount = 6;
    COLORREF titleColour = 0x96c8c0;
    COLORREF numberColour = 0xffffff;
    COLORREF fillColour;
    const char* title;
    std::uint8_t held = 0;
    int menuSlot = -1;
    MenuCallback onMenu = nullptr;
};

// A value stepper: left arrow zone, middle text, right arrow zone; three frames stacked.
class CSelectorCtrl : public CControl {
  public:
    CSelectorCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, float* value,
                  std::uint16_t bitmapId);
    ~CSelectorCtrl() override;

    void Draw() override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseUp(int x, int y, std::uint8_t button) override;
    void OnMouseMove(int x, int y) override;

    // -1 left arrow, 0 middle, 1 right arrow for a point relx pixels from the left edge.
    int ZoneAt(int relx) const;
    // What the middle shows: the text, or the index + 1, or nothing.
    void MiddleText(char* out, int size) const;

    HFONT font = nullptr;
    COLORREF textColour = 0;
    int pressedZone = -1;
    int zoneWidth = 36;
    char text[512] = {};
    Callback onStep = nullptr;
    Callback onMiddle = nullptr;
    SkinImage skin;
    int frameHeight = 0;
    // The three looks composed at the control's size over its background, made when first drawn.
    SkinImage composed[3];
};

// A static single-line label.
class CLabelCtrl : public CControl {
  public:
    CLabelCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, const char* text,
               COLORREF textColour, COLORREF fillColour);
    ~CLabelCtrl() override;

    void Draw() override;
    void SetText(const char* text);

    HFONT font = nullptr;
    COLORREF fillColour;
    COLORREF textColour;
    char text[300] = {};
    SkinImage background;
};

// A label with a drop-down box at its right; the box lists items and stores the chosen index.
class CLabelMenuCtrl : public CControl {
  public:
    CLabelMenuCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, float* value,
                   int boxWidth, std::uint16_t bitmapId, COLORREF fillColour, const char* label,
                   COLORREF labelColour, COLORREF itemColour);
    ~CLabelMenuCtrl() override;

    void Draw() override;
    void OnMouseDown(int x, int y, std::uint8_t button) override;
    void OnMouseMove(int x, int y) override;

    void SetLabel(const char* text);
    // The chosen item's text, or null when the value is none or out of range.
    const char* ChosenItem() const;

    int skinWidth = 0;
    int frameHeight = 0;
    int boxWidth;
    HFONT font = nullptr;
    char label[100] = {};
    COLORREF itemColour;
    COLORREF fillColour;
    COLORREF labelColour;
    std::vector<const char*> items;
    SkinImage skin;
};
