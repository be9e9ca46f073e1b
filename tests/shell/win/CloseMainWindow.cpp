// Asks a running KovaStudio to close as its close box does (the screenshot test's way out).
#include <windows.h>

int main()
{
    HWND main = FindWindowA("KOVABOX", nullptr);
    if (!main)
        return 1;
    PostMessageA(main, WM_CLOSE, 0, 0);
    return 0;
}
