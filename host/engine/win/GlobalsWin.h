// The host's window-system globals (the shell sets them at start).
#pragma once

#include <windows.h>

HINSTANCE GetInstance();
HWND GetMainHwnd();
HWND GetActiveWindowHwnd();
void SetInstance(HINSTANCE instance);
void SetMainHwnd(HWND window);
void SetActiveWindowHwnd(HWND window);
