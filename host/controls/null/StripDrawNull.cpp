// Without a window system the strip's controls work out what they show and paint nothing.
#include "host/controls/ComposedPicture.h"
#include "host/controls/CreatorCtrl.h"
#include "host/controls/FilterCtrl.h"
#include "host/controls/KeyboardExCtrl.h"
#include "host/controls/PatternSelCtrl.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/WaveCtrl.h"

// Supplies empty bodies for the strip's lowest painting steps, so the controls' layout and state
// code can run and call them at any time with no device context behind them. Nothing is recorded
// here, so a paint request leaves no trace in these functions.
void CSwitchSelectorCtrl::Draw() {}

void CPresetSelectorCtrl::Draw() {}

void CSelectorCtrl::Draw() {}

void CLabelCtrl::Draw() {}

void CLabelMenuCtrl::Draw() {}

void CPatternSelCtrl::PaintCell(int, int, COLORREF) {}

void CStepLedCtrl::PaintRow() {}

void CStepLedCtrl::PaintLed(int, int) {}

void CKeyboardExCtrl::Draw() {}

void CCreatorCtrl::PaintBackground() {}

void CCreatorCtrl::PaintBall(int, const CBall&) {}

void CFilterCtrl::Paint() {}

void CWaveCtrl::Paint(const WaveView&) {}

void ComposedPicture::PaintBackground(int, int, COLORREF) {}
