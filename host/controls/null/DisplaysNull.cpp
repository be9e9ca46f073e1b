// Without a window system the display controls draw nothing.
#include "host/controls/DisplayCtrls.h"

void CZoomCtrl::Paint(int) {}
void CScopeCtrl::Draw() {}
void CVuCtrl::Draw() {}
void CSplitCtrl::Draw() {}
void CImageCtrl::Draw() {}
