// KovaStudio's entry point.
#include <windows.h>

#include "host/shell/win/Shell.h"

// KovaStudioMain's return value becomes the exit code of the process.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return KovaStudioMain(instance);
}
