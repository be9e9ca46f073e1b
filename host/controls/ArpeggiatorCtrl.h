// The arpeggiator window's settings panel: eight label menus in five rows, owned as children.
// The panel itself draws nothing and takes no input.
#pragma once

#include "host/controls/SelectorCtrl.h"

class CArpeggiatorCtrl : public CControl {
  public:
    CArpeggiatorCtrl(HWND hostWnd, void* owner, HDC backDC, int x, int y, int width, int height,
                     COLORREF fillColour);
    ~CArpeggiatorCtrl() override;

    // Hands the panel's onChange to the mode menu and onHoleChange to the hole menu.
    void SetCallbacks();
    // Points the menus at the settings in field order (mode, hole, extension, extension mode,
    // velocity, interval, gate, tempo); null unbinds them all.
    void Bind(float* mode, float* hole, float* extension, float* extensionMode, float* velocity,
              float* interval, float* gate, float* tempo);

    CLabelMenuCtrl* modeMenu = nullptr;
    CLabelMenuCtrl* holeMenu = nullptr;
    CLabelMenuCtrl* extensionMenu = nullptr;
    CLabelMenuCtrl* extensionModeMenu = nullptr;
    CLabelMenuCtrl* velocityMenu = nullptr;
    CLabelMenuCtrl* intervalMenu = nullptr;
    CLabelMenuCtrl* gateMenu = nullptr;
    CLabelMenuCtrl* tempoMenu = nullptr;
    Callback onHoleChange = nullptr;
};
