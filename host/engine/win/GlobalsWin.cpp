/*
 * Holds the program instance and two window handles as plain, unsynchronised globals; each getter
 * returns null until its setter has run.
 */
#include "host/engine/win/GlobalsWin.h"

namespace {
HINSTANCE gInstance = nullptr;
HWND gMainHwnd = nullptr;
HWND gActiveHwnd = nullptr;
} // namespace

HINSTANCE GetInstance() { return gInstance; }
HWND GetMainHwnd() { return gMainHwnd; }
HWND GetActiveWindowHwnd() { return gActiveHwnd; }
void SetInstance(HINSTANCE instance) { gInstance = instance; }
void SetMainHwnd(HWND window) { gMainHwnd = window; }
void SetActiveWindowHwnd(HWND window) { gActiveHwnd = window; }
