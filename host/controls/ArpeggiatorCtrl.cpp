/*
 * Lays out the arpeggiator's menus at fixed offsets and connects them to settings kept elsewhere.
 * The constructor makes each menu through one helper and puts it in the child list, which deletes
 * it with the panel. Bind supplies the floats, and SetCallbacks copies the panel's handlers, so it
 * has to run after those are assigned.
 */
#include "host/controls/ArpeggiatorCtrl.h"

#include <initializer_list>

namespace {

const std::uint16_t kMenuSkin = 384;
const COLORREF kLabelColour = 0xf0f0f0;
const COLORREF kItemColour = 0x77f77f;

CLabelMenuCtrl* Menu(CArpeggiatorCtrl* panel, int x, int y, int w, int box, const char* label, int helpId,
                     std::initializer_list<const char*> items)
{
    auto* m = new CLabelMenuCtrl(panel->hostWnd, panel, panel->backDC, x, y, w, 15, nullptr, box, kMenuSkin,
                                 panel->bgColour, label, kLabelColour, kItemColour);
    m->helpId = helpId;
    m->items.assign(items.begin(), items.end());
    return m;
}

} // namespace

CArpeggiatorCtrl::CArpeggiatorCtrl(HWND hostWnd_, void* owner_, HDC backDC_, int x, int y, int width_,
                                   int height_, COLORREF fillColour)
    : CControl(hostWnd_, owner_, backDC_, x, y, width_, height_, nullptr)
{
    // Set before the menus are made, because Menu reads the colour from the panel.
    bgColour = fillColour;
    const int w = width_;
    static const char* const rates[] = {"1/1", "1/2", "1/4", "1/8", "1/16"};
    // The widths in a shared row add up to w: with w = 200 the mode menu takes 170 and the hole
    // menu starts at 170 with 30.
    modeMenu = Menu(this, 0, 0, w - 30, 70, "MODE / HOLE", 33067, {"UP", "DOWN", "UP - DOWN", "RANDOM"});
    holeMenu = Menu(this, w - 30, 0, 30, 30, "", 33068, {"0", "1", "2", "3", "4", "5", "6", "7", "8"});
    extensionMenu = Menu(this, 0, 17, w - 70, 30, "EXTENSION / MODE", 33069, {"0", "1", "2", "3", "4", "5", "6", "7"});
    extensionModeMenu = Menu(this, w - 70, 17, 70, 70, "", 33070, {"REPEAT", "ROTATE", "EVOLUTION", "RANDOM"});
    intervalMenu = Menu(this, 0, 34, w, 100, "INTERVAL", 33071,
                        {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"});
    velocityMenu = Menu(this, 0, 51, w, 100, "VELOCITY", 33074,
                        {"MAX", "RANDOM 1", "RANDOM 2", "RANDOM 3", "RANDOM 4"});
    tempoMenu = Menu(this, 0, 68, w - 50, 50, "TEMPO / GATE TIME", 33073,
                     {rates[0], rates[1], rates[2], rates[3], rates[4]});
    gateMenu = Menu(this, w - 50, 68, 50, 50, "", 33072, {rates[0], rates[1], rates[2], rates[3], rates[4]});
    // Without this step a menu would not move, draw or get input with the panel, nor be deleted
    // with it.
    for (CControl* c : {modeMenu, holeMenu, extensionMenu, extensionModeMenu, intervalMenu, velocityMenu,
                        tempoMenu, gateMenu})
        AddChild(c);
}

CArpeggiatorCtrl::~CArpeggiatorCtrl() = default;

void CArpeggiatorCtrl::SetCallbacks()
{
    modeMenu->onChange = onChange;
    holeMenu->onChange = onHoleChange;
}

// All eight parameters have the same type, so a swapped pair compiles silently. The menus keep the
// pointers, so the floats must outlive the binding.
void CArpeggiatorCtrl::Bind(float* mode, float* hole, float* extension, float* extensionMode, float* velocity,
                            float* interval, float* gate, float* tempo)
{
    modeMenu->value = mode;
    holeMenu->value = hole;
    extensionMenu->value = extension;
    extensionModeMenu->value = extensionMode;
    velocityMenu->value = velocity;
    intervalMenu->value = interval;
    gateMenu->value = gate;
    tempoMenu->value = tempo;
}
