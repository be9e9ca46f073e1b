// The save-file dialog of the recorder, the render to file and the loop creator (through the UI
// seam): explorer style, the path must exist, overwriting asks first, no read-only box.
#pragma once

#include <windows.h>

#include <cstddef>

// path holds the starting name and receives the choice; false when cancelled.
bool AskSaveFile(HWND owner, const char* title, const char* filter, const char* defaultExt, const char* folder,
                 char* path, size_t pathSize);
