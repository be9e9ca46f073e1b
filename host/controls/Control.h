// The base of every custom-drawn control of the host: a rectangle inside a top-level window,
// placed relative to its parent, drawn into the window's back buffer and bound to a float that
// its creator owns. Platform-free: drawing and the window system are reached through the
// operations implemented in win/ (and as no-ops in null/ for the native build).
#pragma once

#include "host/controls/ControlTypes.h"

#include <cstdint>
#include <vector>

class CInfoCtrl;

class CControl {
  public:
    typedef void (*Callback)(CControl* control);
    typedef void (*TextCallback)(CControl* control, const char* text);
    typedef void (*InfoCallback)(const std::vector<const char*>& lines, int columnWidth, int stringId);

    CControl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height, float* value);
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    // Slot order of the virtual operations is part of the design; keep it.
    virtual ~CControl();
    virtual void Draw() {}
    virtual void OnMouseMove(int, int) {}
    virtual void OnMouseDown(int, int, std::uint8_t) {}
    virtual void OnMouseUp(int, int, std::uint8_t) {}
    virtual void OnDoubleClick(int, int) {}
    virtual void OnMouseWheel(int, int, int) {}
    virtual void OnMouseLeave() {}
    virtual void OnReserved(int, int) {}
    virtual void OnMove() {}
    virtual void OnSize(int, int) {}
    virtual void OnKeyDown(int) {}
    virtual void OnKeyUp(int) {}
    virtual void OnShow(bool) {}

    // Tree.
    void AddChild(CControl* child);
    void SetPos(int x, int y);
    void Move(int parentX, int parentY);
    void Resize(int cx, int cy);
    void SetVisible(bool shown);
    ControlRect GetRect() const;
    bool HitTest(int x, int y) const;

    // Values.
    void Update(bool notify, bool redraw);
    void SetValue(bool notify, bool redraw, float v);

    // Drawing: copies from the back buffer to the window (win/), nothing natively.
    void Blit();
    void BlitRect(int x1, int y1, int x2, int y2);
    void Fill(COLORREF colour);
    void Refresh();
    void DrawAndBlit();
    void Redraw(bool blit);

    // Input dispatch; the window calls these on its top-level controls.
    CControl* DispatchMouseDown(int x, int y, std::uint8_t button);
    void DispatchMouseUp(int x, int y, std::uint8_t button);
    CControl* DispatchDoubleClick(int x, int y);
    CControl* DispatchMouseWheel(int x, int y, int wheel);
    CControl* DispatchMouseMove(int x, int y, bool captured);
    void DispatchMouseLeave();
    void DispatchKeyDown(int vk);
    void DispatchKeyUp(int vk);

    // The value-entry dialog for this control, as a special click opens it.
    void RunValueEntry();

    HWND hostWnd;
    void* owner;
    HDC backDC;
    int width;
    int height;
    COLORREF bgColour = kPanelBackground;
    int absX = 0;
    int absY = 0;
    int relX;
    int relY;
    float* value;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    int tag = -1;
    std::uint8_t visible = 1;
    std::uint8_t pressed = 0;
    const char* entryTitle = nullptr;
    char valueText[40] = {};
    int menuId = -1;
    std::uint8_t specialAlways = 0;
    std::uint8_t captureOnPress = 1;
    int helpId = -1;
    const char* helpText = nullptr;
    CInfoCtrl* infoPanel = nullptr;
    std::uint8_t editButton = 0;
    Callback onChange = nullptr;
    TextCallback onTextEntry = nullptr;
    Callback onPress = nullptr;
    InfoCallback onInfo = nullptr;
    Callback onSpecialClick = nullptr;
    std::vector<CControl*> children;

  protected:
    // Runs the first of special-click callback, context menu, value entry; false when none exists.
    bool SpecialClick();
    void ShowHoverHelp();
};

// True when the settings ask for hover help ("Settings" "DisplayInfoMessagesEnglish" or
// "DisplayInfoMessagesFrench" non-zero, each default 1).
bool HoverHelpEnabled();
